// A pop-up menu as its fillers build it: items in order, with check marks,
// separators and column breaks. The editor root shows it as an overlay.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TSPPopupMenu;

struct TSPMenuItem {
  std::string Caption;
  int32_t Tag = 0;
  bool Checked = false;
  bool Separator = false;
  bool BreakBefore = false;  // the item heads a new column
  bool Enabled = true;
  std::function<void(const TSPMenuItem& item, const TSPPopupMenu& menu)> OnClick;
};

class TSPPopupMenu {
 public:
  using THandler = std::function<void(const TSPMenuItem& item, const TSPPopupMenu& menu)>;

  TSPMenuItem& Add(const std::string& caption, int32_t tag = 0, THandler onClick = {});
  TSPMenuItem& AddSeparator();
  void Clear() { Items.clear(); }
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }

  int32_t Tag = 0;
  std::vector<TSPMenuItem> Items;
};
