#!/bin/sh
# The instrument library exports its two entries and nothing else.
set -eu
lib=$1
symbols=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBVWRiu]$/ {print $3}' | sort | tr '\n' ' ')
echo "exported: $symbols"
[ "$symbols" = "VSTPluginMain main " ]
