// The application manifest and the thread it is built on.
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "manifest/app_manifest.h"

namespace {

using namespace brevaan::manifest;

// Pins the built manifest's values field by field, so a deliberate change to a setting has to be
// made here as well. EXPECT lets the remaining fields still be reported after one differs.
TEST(AppManifest, IdentityWindowAndSecurity) {
  AppManifest m = build_app_context(embedded_assets());
  EXPECT_EQ(m.identity.product_name, "Brevaan");
  EXPECT_EQ(m.identity.version, "0.5.0");
  EXPECT_EQ(m.identity.identifier, "nl.tarvik.brevaan");
  EXPECT_EQ(m.package.name, "Brevaan");
  EXPECT_EQ(m.package.version, (SemanticVersion{0, 5, 0}));
  EXPECT_EQ(m.package.version.to_string(), "0.5.0");
  EXPECT_EQ(m.package.authors, "you");
  EXPECT_EQ(m.package.description, "Offline Brevaan Administration Tool");
  EXPECT_EQ(m.package.package_name, "brevaan");

  // ASSERT, because with any other count the window checks below would have no single window to
  // describe.
  ASSERT_EQ(m.windows.size(), 1u);
  const WindowSettings& w = m.main_window();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Brevaan");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 1024);
  EXPECT_EQ(w.min_height, 680);
  EXPECT_FALSE(w.max_width || w.max_height || w.position);  // no maximum; the window system places it
  // Flags are grouped by expected value; a failure shows that one of the group differs, not which
  // one.
  EXPECT_TRUE(w.create && w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.decorations && w.visible && w.focus && w.drag_drop_enabled);
  EXPECT_FALSE(w.center || w.fullscreen || w.maximized || w.transparent || w.always_on_top);
  EXPECT_FALSE(w.zoom_hotkeys_enabled || w.incognito || w.use_https_scheme || w.javascript_disabled);

  EXPECT_EQ(m.security.csp, kContentSecurityPolicy);
  EXPECT_FALSE(m.security.dev_csp.has_value());
  EXPECT_FALSE(m.security.asset_protocol_enabled);
  EXPECT_FALSE(m.security.global_script_object);
  EXPECT_TRUE(m.security.headers.empty());
  EXPECT_EQ(m.build.frontend_dist, "../dist");
  EXPECT_EQ(m.build.dev_url, "http://localhost:1420");
  EXPECT_EQ(m.bundle.icons.front(), "icons/32x32.png");
  EXPECT_TRUE(m.plugin_settings.is_object());
  EXPECT_TRUE(m.plugin_settings.as_object().empty());
  // Compares addresses: the manifest points at the caller's asset object, so that object has to
  // outlive it.
  EXPECT_EQ(m.assets, &embedded_assets());
  // An exact count, so adding or removing an allowed entry means changing this number too.
  EXPECT_EQ(m.access.allowed.size(), 112u);
  EXPECT_TRUE(m.global_page_scripts.empty());
  EXPECT_TRUE(m.app_icon.empty());
}

TEST(AppManifest, DefaultWindowIcon) {
  AppManifest m = build_app_context(embedded_assets());
  ASSERT_NE(m.default_window_icon, nullptr);
  const IconImage& icon = *m.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // Pixels lie row by row, four bytes each with alpha last: pixel(4, 16) starts at byte (16 * 32 +
  // 4) * 4 = 2064, and the whole image takes 32 * 32 * 4 = 4096 bytes.
  auto pixel = [&](int x, int y) { return icon.rgba + (y * 32 + x) * 4; };
  EXPECT_EQ(pixel(0, 0)[3], 0);  // rounded corner: transparent
  const uint8_t* blue = pixel(4, 16);  // left of the letter: the blue square
  EXPECT_EQ(blue[3], 255);
  EXPECT_EQ(blue[0], 15);
  EXPECT_EQ(blue[2], 249);
  const uint8_t* white = pixel(11, 16);  // the letter's upright
  EXPECT_EQ(white[0], 255);
  EXPECT_EQ(white[1], 255);
  // The same drawing at 32 pixels every time.
  EXPECT_EQ(render_logo(32), std::vector<uint8_t>(icon.rgba, icon.rgba + 4096));
}

TEST(SemanticVersion, Parse) {
  EXPECT_EQ(SemanticVersion::parse("0.5.0"), (SemanticVersion{0, 5, 0}));
  EXPECT_EQ(SemanticVersion::parse("10.20.30"), (SemanticVersion{10, 20, 30}));
  // In turn: empty, too few parts, too many, a leading zero, letters, an empty last part, a sign,
  // a trailing space.
  for (const char* bad : {"", "0.5", "0.5.0.1", "01.5.0", "a.b.c", "0.5.", "-1.0.0", "0.5.0 "}) {
    EXPECT_FALSE(SemanticVersion::parse(bad).has_value()) << bad;
  }
}

TEST(ContextThread, RunsOnAnEightMebibyteStack) {
  size_t stack = 0;
  // The body runs on the new thread and writes `stack` through the reference; the checks below
  // read it once the call has returned its outcome.
  ContextThreadOutcome out = run_on_context_thread([&] {
    pthread_attr_t attr;
    // Reads the attributes of the running thread itself, a glibc extension. It fills in `attr`,
    // which therefore has to be destroyed afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return build_app_context(embedded_assets());
  });
  EXPECT_EQ(out.failure, ContextThreadFailure::None);
  ASSERT_TRUE(out.manifest.has_value());
  EXPECT_EQ(out.manifest->identity.identifier, "nl.tarvik.brevaan");
  // At least, not exactly: the system may give a thread more than was asked for.
  EXPECT_GE(stack, kContextThreadStack);
  EXPECT_EQ(build_manifest_on_thread(embedded_assets()).main_window().title, "Brevaan");
}

TEST(ContextThread, AFailingBuildEndsTheProcessWithCode101) {
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // void. The exception has to come back as an outcome, since one escaping a thread's function
  // ends the process through std::terminate.
  ContextThreadOutcome out = run_on_context_thread([]() -> AppManifest {
    throw std::runtime_error("out of memory");
  });
  EXPECT_EQ(out.failure, ContextThreadFailure::BodyFailed);
  EXPECT_EQ(out.detail, "out of memory");
  EXPECT_FALSE(out.manifest.has_value());

  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run; the text
  // is a pattern searched for in the child's stderr.
  EXPECT_EXIT(take_manifest_or_exit(std::move(out)), ::testing::ExitedWithCode(101),
              "failed to create the application context: out of memory");
  EXPECT_EXIT(take_manifest_or_exit({std::nullopt, ContextThreadFailure::ThreadNotCreated, "EAGAIN"}),
              ::testing::ExitedWithCode(101), "unable to create thread with 8MiB stack");
}

}  // namespace
