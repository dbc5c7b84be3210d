// The map view under an X server of its own: tiles from a tile server on
// 127.0.0.1, the loading notifiers for a working and for broken tile
// sources, markers, polylines and filled overlays drawn over the tiles, and
// the callout of a marker selected by a click.
#include "linux/map/LinuxMapView.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "linux/platform/PlatformObjectUtils.h"
#include "net/TestHttpServer.h"
#include "support/MainLoop.h"

// GTK opens a session bus connection and keeps process-wide GLib and
// fontconfig state that it never frees; the leak checker would report those
// blocks of the libraries as this program's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libfontconfig.so\n";
}

namespace tarvo {
namespace gui {
namespace {

// A PNG of one colour.
std::string pngOf(int width, int height, guint32 rgba) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, rgba);
  gchar* bytes = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "png", nullptr, nullptr);
  std::string png(bytes, size);
  g_free(bytes);
  g_object_unref(pixbuf);
  return png;
}

class RecordingListener : public MapViewListener {
 public:
  void onMapWillStartLoading(const SPMapView&) override { events.push_back("will-start"); }
  void onMapDidFinishLoading(const SPMapView&) override { events.push_back("did-finish"); }
  void onMapDidFailLoading(const SPMapView&, const SPError& error) override {
    events.push_back("did-fail");
    failure = error;
  }
  bool ended() const {
    return !events.empty() && (events.back() == "did-finish" || events.back() == "did-fail");
  }
  std::vector<std::string> events;
  SPError failure;
};

struct Pixel {
  int r, g, b;
};

Pixel pixelAt(const SPImage& image, int x, int y) {
  if (!image->getPixels() || x >= image->getWidth() || y >= image->getHeight()) return Pixel{-1, -1, -1};
  const uint8_t* p = image->getPixels() + (static_cast<size_t>(y) * image->getWidth() + x) * 4;
  return Pixel{p[0], p[1], p[2]};
}

bool near(const Pixel& pixel, int r, int g, int b) {
  return std::abs(pixel.r - r) <= 40 && std::abs(pixel.g - g) <= 40 && std::abs(pixel.b - b) <= 40;
}

class LinuxMapViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X server (the test runs under its own Xvfb)";
  }

  void SetUp() override {
    // Grey tiles at zoom 2; text where an image is expected.
    for (int x = 0; x < 4; ++x) {
      for (int y = 0; y < 4; ++y) {
        const std::string tile = "/2/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
        server.serve("/tiles" + tile, "image/png", grey);
        server.serve("/garbage" + tile, "image/png", "not an image");
      }
    }
  }

  // A 256 x 256 window showing the map centred on 0, 0 at zoom 2, which
  // shows the tiles 1 and 2 of rows 1 and 2.
  std::shared_ptr<LinuxMapView> show(const std::string& source, const std::shared_ptr<RecordingListener>& listener) {
    auto map = std::make_shared<LinuxMapView>(server.url(source));
    map->addMapViewListener(listener);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 256, 256);
    gtk_container_add(GTK_CONTAINER(window), map->getWidget());
    gtk_widget_show_all(window);
    map->setCenter(Coordinate2D(0, 0), 2);
    return map;
  }

  void TearDown() override {
    if (window) gtk_widget_destroy(window);
    testing::iterateMainLoopUntil([] { return !g_main_context_pending(nullptr); });
  }

  testing::TestHttpServer server;
  const std::string grey = pngOf(256, 256, 0xC8C8C8FF);
  GtkWidget* window = nullptr;
};

TEST_F(LinuxMapViewTest, LocalTilesLoadAndMarkersAndAPolylineAreDrawnOverThem) {
  auto listener = std::make_shared<RecordingListener>();
  auto map = show("/tiles/#Z/#X/#Y.png", listener);

  // A blue image marker right of the centre, a pin left of it, and a green
  // line down the left.
  auto blueImage = PlatformObjectUtils::fromPixbufToImage(nullptr);
  {
    GdkPixbuf* blue = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 12, 12);
    gdk_pixbuf_fill(blue, 0x0000FFFF);
    blueImage = PlatformObjectUtils::fromPixbufToImage(blue);
    g_object_unref(blue);
  }
  auto imageMarker = std::make_shared<MapViewMarker>(Coordinate2D(22.5, 0), "image", "blue square");
  imageMarker->setImage(blueImage);
  map->addMarker(imageMarker);
  map->addMarker(std::make_shared<MapViewMarker>(Coordinate2D(-22.5, 0), "pin", "red pin"));
  map->addOverlay(std::make_shared<MapViewOverlay>(
      std::vector<Coordinate2D>{Coordinate2D(-40, 30), Coordinate2D(-40, -30)}, Color4<uint8_t>(0, 200, 0, 255),
      Color4<uint8_t>(0, 0, 0, 0), 6.0f));

  ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return listener->ended(); }));
  EXPECT_EQ(listener->events, (std::vector<std::string>{"will-start", "did-finish"}));
  std::vector<std::string> targets = server.targets();
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"/tiles/2/1/1.png", "/tiles/2/1/2.png", "/tiles/2/2/1.png",
                                               "/tiles/2/2/2.png"}));

  // Drawn: grey tiles, the blue marker at 192, 128, the pin's head above
  // 64, 128, the green line at x 14 (longitude -40).
  SPImage snapshot;
  const bool drawn = testing::iterateMainLoopUntil([&] {
    snapshot = PlatformObjectUtils::fromWidgetToImage(map->getWidget());
    return near(pixelAt(snapshot, 100, 60), 200, 200, 200) && near(pixelAt(snapshot, 192, 128), 0, 0, 255);
  });
  ASSERT_TRUE(drawn);
  EXPECT_EQ(snapshot->getWidth(), 256);
  Pixel pin = pixelAt(snapshot, 64, 113);
  EXPECT_TRUE(near(pin, 217, 25, 25)) << pin.r << "," << pin.g << "," << pin.b;
  Pixel line = pixelAt(snapshot, 14, 128);
  EXPECT_TRUE(near(line, 0, 200, 0)) << line.r << "," << line.g << "," << line.b;

  // Moving on to tiles already kept loads nothing again.
  const size_t fetched = server.targets().size();
  map->setCenter(Coordinate2D(0, 0), 2);
  testing::iterateMainLoopUntil([] { return !g_main_context_pending(nullptr); });
  EXPECT_EQ(server.targets().size(), fetched);
  EXPECT_EQ(listener->events.size(), 2u);
}

TEST_F(LinuxMapViewTest, ABrokenTileSourceIsReportedAsAFailure) {
  struct Row {
    const char* label;
    const char* source;
    const char* reason;
  };
  const Row rows[] = {
      {"tiles the server does not have", "/status/404/#Z/#X/#Y.png", "the server responded with status 404"},
      {"answers that are no images", "/garbage/#Z/#X/#Y.png", "the answer is no image"},
      {"a scheme other than http", "file:///etc/#Z/#X/#Y.png", "could not be loaded"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auto listener = std::make_shared<RecordingListener>();
    const std::string source = row.source;
    auto map = std::make_shared<LinuxMapView>(source.compare(0, 5, "file:") == 0 ? source : server.url(source));
    map->addMapViewListener(listener);
    GtkWidget* shown = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(shown), 256, 256);
    gtk_container_add(GTK_CONTAINER(shown), map->getWidget());
    gtk_widget_show_all(shown);
    map->setCenter(Coordinate2D(0, 0), 2);
    ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return listener->ended(); }));
    EXPECT_EQ(listener->events, (std::vector<std::string>{"will-start", "did-fail"}));
    ASSERT_TRUE(listener->failure);
    EXPECT_NE(listener->failure->getMessage().find(row.reason), std::string::npos) << listener->failure->getMessage();
    // A failed tile is not asked for again while the source stays.
    map->setCenter(Coordinate2D(0, 0), 2);
    testing::iterateMainLoopUntil([] { return !g_main_context_pending(nullptr); });
    EXPECT_EQ(listener->events.size(), 2u);
    gtk_widget_destroy(shown);
  }
}

TEST_F(LinuxMapViewTest, OverlaysWithAFillColourFillTheShapeTheirPointsEnclose) {
  auto listener = std::make_shared<RecordingListener>();
  auto map = show("/tiles/#Z/#X/#Y.png", listener);
  // Three squares on the equator (about 71 pixels wide, 85 high): an
  // opaque magenta fill around x 64 in a black line 6 pixels wide (its
  // left edge at x 28.4), a half-transparent blue one around x 192, and
  // one that fills nothing (transparent) around x 128; the last two with
  // a thin black line.
  const auto square = [](double west, double east) {
    return std::vector<Coordinate2D>{Coordinate2D(west, -15), Coordinate2D(east, -15), Coordinate2D(east, 15),
                                     Coordinate2D(west, 15), Coordinate2D(west, -15)};
  };
  const Color4<uint8_t> black(0, 0, 0, 255);
  map->addOverlay(std::make_shared<MapViewOverlay>(square(-35, -10), black, Color4<uint8_t>(255, 0, 255, 255), 6));
  auto translucent =
      std::make_shared<MapViewOverlay>(square(10, 35), black, Color4<uint8_t>(0, 0, 255, 128), 2);
  map->addOverlay(translucent);
  map->addOverlay(std::make_shared<MapViewOverlay>(square(-5, 5), black, Color4<uint8_t>(255, 0, 0, 0), 2));
  // Two points enclose nothing: a line, unfilled.
  map->addOverlay(std::make_shared<MapViewOverlay>(
      std::vector<Coordinate2D>{Coordinate2D(-40, 30), Coordinate2D(-40, -30)}, Color4<uint8_t>(0, 200, 0, 255),
      Color4<uint8_t>(255, 0, 0, 255), 6.0f));
  ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return listener->ended(); }));

  SPImage snapshot;
  const bool drawn = testing::iterateMainLoopUntil([&] {
    snapshot = PlatformObjectUtils::fromWidgetToImage(map->getWidget());
    return near(pixelAt(snapshot, 64, 128), 255, 0, 255);
  });
  ASSERT_TRUE(drawn);
  // The line lies over its fill, the inner half of it too.
  for (int x : {26, 30}) {
    Pixel line = pixelAt(snapshot, x, 128);
    EXPECT_TRUE(near(line, 0, 0, 0)) << x << ": " << line.r << "," << line.g << "," << line.b;
  }
  Pixel blend = pixelAt(snapshot, 192, 128);  // half blue over the grey 200
  EXPECT_TRUE(near(blend, 100, 100, 227)) << blend.r << "," << blend.g << "," << blend.b;
  Pixel unfilled = pixelAt(snapshot, 128, 128);
  EXPECT_TRUE(near(unfilled, 200, 200, 200)) << unfilled.r << "," << unfilled.g << "," << unfilled.b;
  Pixel beside = pixelAt(snapshot, 10, 128);  // left of the green line: nothing filled there
  EXPECT_TRUE(near(beside, 200, 200, 200)) << beside.r << "," << beside.g << "," << beside.b;
  // Outside the squares the tiles show.
  EXPECT_TRUE(near(pixelAt(snapshot, 64, 30), 200, 200, 200));

  // A removed overlay takes its fill along.
  map->removeOverlay(translucent);
  ASSERT_TRUE(testing::iterateMainLoopUntil([&] {
    snapshot = PlatformObjectUtils::fromWidgetToImage(map->getWidget());
    return near(pixelAt(snapshot, 192, 128), 200, 200, 200);
  }));
}

// The named widget inside container, or null.
GtkWidget* findNamed(GtkWidget* widget, const char* name) {
  if (!widget) return nullptr;
  if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child && !found; child = child->next) {
    found = findNamed(GTK_WIDGET(child->data), name);
  }
  g_list_free(children);
  return found;
}

// A press of the first button at x, y in the widget and its release at
// toX, toY, as the X server would send them.
void click(GtkWidget* widget, double x, double y, double toX, double toY) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->button.button = 1;
    event->button.x = type == GDK_BUTTON_PRESS ? x : toX;
    event->button.y = type == GDK_BUTTON_PRESS ? y : toY;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
  }
}

std::string labelText(GtkWidget* callout, const char* name) {
  GtkWidget* label = findNamed(callout, name);
  return label ? gtk_label_get_text(GTK_LABEL(label)) : std::string("<none>");
}

TEST_F(LinuxMapViewTest, AClickedMarkerShowsItsCalloutUntilAClickElsewhere) {
  auto listener = std::make_shared<RecordingListener>();
  auto map = show("/tiles/#Z/#X/#Y.png", listener);
  ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return listener->ended(); }));
  GtkWidget* widget = map->getWidget();
  // A pin right of the centre (its head at 192, 113) with a detail button,
  // one left of it (64, 113) without, and one at the centre that shows no
  // callout.
  auto right = std::make_shared<MapViewMarker>(Coordinate2D(22.5, 0), "Harbour", "Boats & <ferries>");
  right->setHasDetailButton(true);
  auto left = std::make_shared<MapViewMarker>(Coordinate2D(-22.5, 0), "Mill", "");
  auto silent = std::make_shared<MapViewMarker>(Coordinate2D(0, 0), "Hidden", "no callout");
  silent->setCanShowCallout(false);
  for (const auto& marker : {right, left, silent}) map->addMarker(marker);

  click(widget, 192, 113, 193, 114);
  EXPECT_EQ(map->getSelectedMarker(), right);
  GtkWidget* callout = map->getCallout();
  ASSERT_NE(callout, nullptr);
  EXPECT_TRUE(GTK_IS_POPOVER(callout));
  EXPECT_EQ(labelText(callout, "title"), "Harbour");
  EXPECT_EQ(labelText(callout, "subtitle"), "Boats & <ferries>");
  EXPECT_NE(findNamed(callout, "detail"), nullptr);
  // It points at the top of the pin.
  GdkRectangle target;
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(callout), &target));
  EXPECT_NEAR(target.x + target.width / 2.0, 192, 2);
  EXPECT_NEAR(target.y, 104, 2);
  EXPECT_TRUE(testing::iterateMainLoopUntil([&] { return gtk_widget_get_mapped(callout) != FALSE; }));

  // Another marker: its own callout, without a subtitle or a detail button.
  click(widget, 64, 113, 64, 113);
  EXPECT_EQ(map->getSelectedMarker(), left);
  ASSERT_NE(map->getCallout(), nullptr);
  EXPECT_EQ(labelText(map->getCallout(), "title"), "Mill");
  EXPECT_EQ(findNamed(map->getCallout(), "subtitle"), nullptr);
  EXPECT_EQ(findNamed(map->getCallout(), "detail"), nullptr);

  // A marker that shows no callout is selected all the same.
  click(widget, 128, 113, 128, 113);
  EXPECT_EQ(map->getSelectedMarker(), silent);
  EXPECT_EQ(map->getCallout(), nullptr);

  // A drag that starts on a marker moves the map and selects nothing.
  map->selectMarker(SPMapViewMarker());
  click(widget, 192, 113, 222, 143);
  EXPECT_EQ(map->getSelectedMarker(), nullptr);
  map->setCenter(Coordinate2D(0, 0), 2);

  // A click on the map away from the markers ends the selection.
  map->selectMarker(right);
  ASSERT_NE(map->getCallout(), nullptr);
  click(widget, 40, 200, 40, 200);
  EXPECT_EQ(map->getSelectedMarker(), nullptr);
  EXPECT_EQ(map->getCallout(), nullptr);

  // Removing the selected marker closes its callout.
  map->selectMarker(right);
  ASSERT_NE(map->getCallout(), nullptr);
  map->removeMarker(right);
  EXPECT_EQ(map->getSelectedMarker(), nullptr);
  EXPECT_EQ(map->getCallout(), nullptr);
  click(widget, 192, 113, 192, 113);
  EXPECT_EQ(map->getSelectedMarker(), nullptr);
}

TEST_F(LinuxMapViewTest, AWidgetSnapshotHoldsWhatTheWidgetShows) {
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, 40, 20);
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_set_source_rgb(cr, 1, 0, 0);
                     cairo_rectangle(cr, 0, 0, 20, 20);
                     cairo_fill(cr);
                     cairo_set_source_rgb(cr, 0, 0, 1);
                     cairo_rectangle(cr, 20, 0, 20, 20);
                     cairo_fill(cr);
                     return TRUE;
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(window), area);
  EXPECT_FALSE(PlatformObjectUtils::fromWidgetToImage(area)->getPixels()) << "not realised yet";
  gtk_widget_show_all(window);
  SPImage snapshot;
  ASSERT_TRUE(testing::iterateMainLoopUntil([&] {
    snapshot = PlatformObjectUtils::fromWidgetToImage(area);
    return near(pixelAt(snapshot, 5, 10), 255, 0, 0) && near(pixelAt(snapshot, 35, 10), 0, 0, 255);
  }));
  EXPECT_EQ(snapshot->getWidth(), 40);
  EXPECT_EQ(snapshot->getHeight(), 20);
  EXPECT_FALSE(PlatformObjectUtils::fromWidgetToImage(nullptr)->getPixels());
}

}  // namespace
}  // namespace gui
}  // namespace tarvo
