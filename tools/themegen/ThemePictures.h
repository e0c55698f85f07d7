// The pictures of the built-in theme, drawn from code with the editor's
// canvas. Each is named after the resource it becomes.
#pragma once

#include <string>
#include <vector>

#include "gui/SPCanvas.h"

struct TThemePicture {
  std::string Name;
  TSPCanvas Picture;
};

std::vector<TThemePicture> MakeThemePictures();
