#include <emscripten/emscripten.h>

#include <memory>

#include "app/entry.h"
#include "app/form.h"
#include "halvek_version.h"
#include "platform/web/web_host.h"
#include "platform/web/web_page.h"
#include "platform/web/web_splash.h"

namespace halvek {

namespace {

// Everything the page runs, for as long as the page is open.
struct TPage {
  TWebHost Host;
  std::unique_ptr<TWebSplash> Splash;
  std::unique_ptr<TForm1> Form;
  bool Measuring = false;
};

// The page's touch controls reach the host through here.
TPage* gPage = nullptr;

// The screens that ask for Enter or Space, where a tap on the picture
// confirms as they do.
bool AsksToConfirm(THalvekStage stage) {
  return stage == stAttract || stage == stHub || stage == stGameOver;
}

void SplashKeyDown(void* data, int virtualKey) {
  auto* page = static_cast<TPage*>(data);
  if (page->Splash != nullptr) page->Splash->KeyDown(virtualKey);
}

void StartGame(TPage& page) {
  // The form is far too big for the stack.
  page.Form = std::make_unique<TForm1>(page.Host);
  page.Host.AttachEvents(page.Form.get());
  page.Host.PollPads();
  page.Host.LatchHeldKeys();
  page.Form->FormCreate();
}

void StopGame(TPage& page) {
  page.Form->FormDestroy();
  page.Host.AttachEvents(nullptr);
  page.Form.reset();
}

// One animation frame of the browser.
void Frame(void* data) {
  TPage& page = *static_cast<TPage*>(data);
  if (page.Splash != nullptr) {
    if (!page.Splash->Tick()) return;
    page.Host.SetKeyDownHook(nullptr, nullptr);
    page.Splash.reset();
    halvek_page_show_game();
    StartGame(page);
  }
  // Checked every frame as well: a change of pixel density need not come
  // with a resize event.
  page.Host.PageResized();
  page.Host.CheckFocus();
  page.Host.PollPads();
  page.Host.SetPictureConfirms(AsksToConfirm(page.Form->FStage));
  if (page.Host.IdleInstalled()) {
    const double start = page.Measuring ? emscripten_get_now() : 0;
    bool done = false;
    page.Form->AppIdle(done);
    if (page.Measuring) halvek_page_frame_time(emscripten_get_now() - start);
  }
  if (page.Host.TakeCloseRequest()) {
    // A page cannot close its tab: the game starts over on the title
    // screen, as if it had been closed and run again.
    StopGame(page);
    StartGame(page);
  }
}

}  // namespace

// A page has no command line: the game always runs.
int RunGame(const TCommandLine&) {
  // Never freed: the page ends with the tab.
  auto* page = new TPage();
  gPage = page;
  page->Measuring = halvek_page_measuring() != 0;
  page->Splash = std::make_unique<TWebSplash>("HALVEK", kVersion, 3000);
  page->Host.SetKeyDownHook(&SplashKeyDown, page);
  // Frame rate 0: one frame per animation frame of the browser.
  emscripten_set_main_loop_arg(&Frame, page, 0, false);
  return 0;
}

}  // namespace halvek

extern "C" EMSCRIPTEN_KEEPALIVE void halvek_page_control(int control, int down) {
  if (halvek::gPage != nullptr) halvek::gPage->Host.ControlEvent(control, down != 0);
}
