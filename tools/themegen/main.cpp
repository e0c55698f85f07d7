// talvara_themegen DIR: draws the built-in theme's pictures and writes them
// as DIR/<resource name>.png (the build embeds resources/theme/*.png).
#include <cstdio>
#include <string>

#include "ThemePictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: talvara_themegen DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  int failed = 0;
  for (const TThemePicture& p : MakeThemePictures()) {
    const std::string path = dir + "/" + p.Name + ".png";
    if (!p.Picture.WritePng(path)) {
      std::fprintf(stderr, "talvara_themegen: cannot write %s\n", path.c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
