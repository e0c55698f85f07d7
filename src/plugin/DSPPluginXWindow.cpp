// The framework's editor requests: the window the host shows, its idle call,
// and the editor's picture for tools without a display.
#include <algorithm>
#include <cstring>
#include <vector>

#include "plugin/DSPPluginX.h"

namespace {

// Stands in for the editor tree until the tree exists: it shows the editor's
// background colour over the whole editor size and takes the mouse and keys
// without acting on them.
class TBackgroundEditorView : public Platform::IEditorView {
 public:
  static constexpr uint8_t Background[4] = {0x2B, 0x2E, 0x33, 0xFF};

  TBackgroundEditorView(int width, int height) : W(std::max(1, width)), H(std::max(1, height)) {}

  int Width() const override { return W; }
  int Height() const override { return H; }
  void Attach(Platform::IEditorViewHost*) override {}
  Platform::TPicture Picture() override {
    if (Pixels.empty()) {
      Pixels.resize(static_cast<size_t>(W) * H * 4);
      for (size_t i = 0; i < Pixels.size(); i += 4) std::memcpy(&Pixels[i], Background, 4);
    }
    return {Pixels.data(), W, H, W * 4};
  }
  void MouseDown(const Platform::TMouseEvent&) override {}
  void MouseUp(const Platform::TMouseEvent&) override {}
  void MouseMove(unsigned, int, int) override {}
  void Wheel(unsigned, int, int, int) override {}
  void Key(Platform::TKey, const char*, unsigned) override {}
  void CancelMouse() override {}
  void Idle() override {}
  int PageCount() const override { return 1; }
  int Page() const override { return 0; }
  void SetPage(int) override {}

 private:
  int W, H;
  std::vector<uint8_t> Pixels;  // made at the first picture, so an editor never shown costs nothing
};

}  // namespace

std::unique_ptr<Platform::IEditorView> MakeTreeEditorView(TDSPPluginX& plugin, TSPEditor& editor);

std::unique_ptr<Platform::IEditorView> TDSPPluginX::CreateEditorView() {
  // The control tree when the instrument has one; a plain background otherwise.
  EnsureEditor();
  if (Editor) return MakeTreeEditorView(*this, *Editor);
  return std::make_unique<TBackgroundEditorView>(EditorWidth, EditorHeight);
}

Platform::IEditorView* TDSPPluginX::EditorView() {
  if (!HasEditor) return nullptr;
  if (!EditorViewObject) EditorViewObject = CreateEditorView();
  return EditorViewObject.get();
}

intptr_t TDSPPluginX::editOpen(void* parent) {
  if (!HasEditor || !parent) return 0;
  std::unique_ptr<Platform::TEditorWindow> stale;
  Platform::IEditorView* view = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(Platform::WindowThreadLock());
    // Opening an open editor shows the same window again.
    if (EditorWindow && EditorWindow->Alive()) return 1;
    // The host destroyed the window it gave us; ours went with it.
    stale = std::move(EditorWindow);
    view = EditorView();
  }
  // Closing waits for the window's thread, which needs the window-thread lock.
  stale.reset();
  if (!view) return 0;
  std::unique_ptr<Platform::TEditorWindow> window = Platform::OpenEditorWindow(parent, *view);
  if (!window) return 0;
  std::lock_guard<std::recursive_mutex> g(Platform::WindowThreadLock());
  EditorWindow = std::move(window);
  return 1;
}

void TDSPPluginX::editClose() {
  std::unique_ptr<Platform::TEditorWindow> window;
  {
    std::lock_guard<std::recursive_mutex> g(Platform::WindowThreadLock());
    window = std::move(EditorWindow);
  }
  window.reset();
}

bool TDSPPluginX::IsEditorOpen() const { return EditorWindow != nullptr; }

void TDSPPluginX::editIdle() {
  std::lock_guard<std::recursive_mutex> g(Platform::WindowThreadLock());
  // The window's idle runs the postbacks with its events; without a window the
  // idle call is the window thread's only chance to run them.
  if (EditorWindow)
    EditorWindow->Idle();
  else
    Postbacks::Drain();
}

intptr_t TDSPPluginX::EditorPicture(intptr_t requested, TalvaraEditorPicture* record) {
  if (!record || record->Magic != kTalvaraPictureMagic || requested < -1 || requested > 0xFFFF) return 0;
  int page = static_cast<int>(requested);
  std::lock_guard<std::recursive_mutex> g(Platform::WindowThreadLock());
  Platform::IEditorView* view = EditorView();
  if (!view) return 0;
  const int shown = view->Page();
  if (page == -1) page = shown;
  if (page < 0 || page >= view->PageCount()) return 0;
  record->Width = view->Width();
  record->Height = view->Height();
  record->Page = page;
  record->PageCount = view->PageCount();
  if (!record->Pixels) return 1;
  const int64_t bytes = int64_t{record->Width} * record->Height * 4;
  if (record->Capacity < bytes) return 0;
  if (page != shown) view->SetPage(page);
  const Platform::TPicture p = view->Picture();
  const bool ok = p.Rgba && p.Width == record->Width && p.Height == record->Height;
  if (ok)
    for (int y = 0; y < p.Height; ++y)
      std::memcpy(record->Pixels + static_cast<size_t>(y) * p.Width * 4, p.Rgba + static_cast<size_t>(y) * p.Stride,
                  static_cast<size_t>(p.Width) * 4);
  if (page != shown) view->SetPage(shown);
  return ok ? 1 : 0;
}

intptr_t TDSPPluginX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (opcode == effVendorSpecific && index == kTalvaraPictureIndex)
    return EditorPicture(value, static_cast<TalvaraEditorPicture*>(ptr));
  return TDSPVSTBase::dispatcher(opcode, index, value, ptr, opt);
}
