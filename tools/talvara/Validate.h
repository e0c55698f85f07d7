// talvara validate: any VST 2 instrument driven as strict validators and
// demanding hosts drive it, one line per check.
#pragma once

// Arguments after the verb: LIB [--strict] [--seconds S] [--seed N] [--allow-empty I-J,...]
// [--only CHECK,...] [--editor].
// Answers 0 when every check passed, 1 when one failed, 2 for a usage error.
int Validate(int argc, char** argv);
