/*
 * Appends items or separators and returns the stored entry for further setup; the next addition
 * may invalidate that reference.
 */
#include "gui/SPPopupMenu.h"

#include <utility>

TSPMenuItem& TSPPopupMenu::Add(const std::string& caption, int32_t tag, THandler onClick) {
  TSPMenuItem item;
  item.Caption = caption;
  item.Tag = tag;
  item.OnClick = std::move(onClick);
  Items.push_back(std::move(item));
  return Items.back();
}

TSPMenuItem& TSPPopupMenu::AddSeparator() {
  TSPMenuItem item;
  item.Separator = true;
  Items.push_back(std::move(item));
  return Items.back();
}
