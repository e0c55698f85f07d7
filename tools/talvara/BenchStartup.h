// talvara bench --startup: how long a library takes to load, to bring up its
// first instance and each further one, and what an idle instance costs.
#pragma once

#include <string>

// Prints the figures for the library at `path`; `instances` further instances
// are made after the first, `idleSeconds` of silence are rendered by the first.
int BenchStartup(const std::string& path, int instances, double idleSeconds);
