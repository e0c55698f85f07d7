// Every style of every entry of a theme's thirteen lists, for tests that look
// at what each style holds (its picture, whether that is decoded yet).
#pragma once

#include <functional>

#include "gui/SPTheme.h"

inline void ForEachThemeStyle(const TSPTheme& t, const std::function<void(const TSPThemeControlStyle&)>& f) {
  auto each = [&](const auto& list) {
    for (int i = 0; i < list.Count(); ++i) {
      f(list[i]->BackStyle);
      f(list[i]->TextStyle);
    }
  };
  each(t.Switches);
  each(t.HorizontalFaders);
  each(t.Knobs);
  each(t.VerticalFaders);
  each(t.Labels);
  each(t.HorizontalMeters);
  each(t.Leds);
  each(t.VerticalMeters);
  each(t.Surfaces);
  each(t.Buttons);
  each(t.Envelopes);
  each(t.ValueEdits);
  each(t.Scopes);
}
