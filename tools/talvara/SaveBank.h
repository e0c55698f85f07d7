// talvara save-bank LIB OUT.fxb: the library's bank, as a host saves it.
#pragma once

#include <string>
#include <vector>

// Arguments after the verb: the library and the file to write. Answers the exit code.
int SaveBankVerb(const std::vector<std::string>& positional);
