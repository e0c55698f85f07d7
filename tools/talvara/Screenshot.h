// talvara screenshot LIB OUT.png [--page N | --all-pages]
#pragma once

// args: everything after the verb. Answers the process exit code.
int ScreenshotVerb(int argc, char** argv);
