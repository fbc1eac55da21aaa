// The name a save dialog's answer is saved under: the right extension follows a name without it.
#include <gtest/gtest.h>

#include "rules/SaveNames.h"

namespace {

struct Case {
  const char* typed;
  const char* saved;
};

TEST(SaveNamesRulesTest, CapturesEndInJpgUnlessTheNameAlreadyDoes) {
  const Case cases[] = {
      {"/p/+", "/p/+.jpg"},                      // the name seen saved without any extension
      {"/p/Capture", "/p/Capture.jpg"},
      {"/p/Capture.jpg", "/p/Capture.jpg"},      // typed right: as it is
      {"/p/CAPTURE.JPG", "/p/CAPTURE.JPG"},      // in any case
      {"/p/shot.JPeg", "/p/shot.JPeg"},          // the other spelling of the same kind
      {"/p/shot.png", "/p/shot.png.jpg"},        // another kind: kept, and the right one follows
      {"/p/shot.", "/p/shot.jpg"},               // a trailing dot is not doubled
      {"/p/.jpg", "/p/.jpg.jpg"},                // an extension alone is no name
      {"/p.jpg/shot", "/p.jpg/shot.jpg"},        // a folder's extension is not the file's
      {"/p/", "/p/"},                            // no file name: nothing to extend
      {"", ""},
      {"/p/\xff\xfe", "/p/\xff\xfe.jpg"},        // names need not be UTF-8
  };
  for (const Case& c : cases)
    EXPECT_EQ(savename::WithExtension(c.typed, {".jpg", ".jpeg"}, ".jpg"), c.saved) << c.typed;
}

TEST(SaveNamesRulesTest, SectionsAndTracksKeepTheirOwnKindsOnly) {
  struct Row {
    const char* typed;
    std::initializer_list<std::string_view> accepted;
    const char* extension;
    const char* saved;
  };
  const Row rows[] = {
      {"/m/clip...movim", {".mov"}, ".mov", "/m/clip...movim.mov"},  // seen: a section saved as "...movim"
      {"/m/clip.MOV", {".mov"}, ".mov", "/m/clip.MOV"},
      {"/m/clipmov", {".mov"}, ".mov", "/m/clipmov.mov"},            // "mov" without its dot is not the extension
      {"/t/trip", {".gpx", ".csv"}, ".gpx", "/t/trip.gpx"},
      {"/t/trip", {".gpx", ".csv"}, ".csv", "/t/trip.csv"},          // the chosen kind's extension
      {"/t/trip.CSV", {".gpx", ".csv"}, ".gpx", "/t/trip.CSV"},      // either kind typed stays
      {"/t/trip.gpx", {".gpx", ".csv"}, ".csv", "/t/trip.gpx"},
      {"/t/trip.kml", {".gpx", ".csv"}, ".gpx", "/t/trip.kml.gpx"},
  };
  for (const Row& r : rows) EXPECT_EQ(savename::WithExtension(r.typed, r.accepted, r.extension), r.saved) << r.typed;
}

}  // namespace
