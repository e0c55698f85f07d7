// talvara presets: a preview of every named program of an instrument, as
// WAV and picture files and one page to browse and play them.
#pragma once

// Arguments after the verb: LIB OUTDIR [--seed N] [--table FILE.md]. Writes
// OUTDIR/NNN.wav, OUTDIR/NNN.png and OUTDIR/index.html, and with --table the
// page's rows as a Markdown table; answers 0, 1 on failure, 2 for a usage error.
int Presets(int argc, char** argv);
