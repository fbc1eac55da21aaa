// The track writer shared by `ovrano meta --gpx/--csv` and the viewer's export.
#include "ffplay/GpsExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GpsRecordFixture.h"

using namespace gpsexport;
using fixtures::Fix;

// A name chooses CSV only when it ends in ".csv" in any case, even ".csv" alone; every other name,
// including the empty one, a bare "csv", "trip.csvx" and "trip.csv.gpx", falls back to GPX.
TEST(GpsExport, FormatByTheChosenName) {
  struct Case {
    const char* name;
    Format format;
  } cases[] = {
      {"trip.csv", Format::Csv}, {"TRIP.CSV", Format::Csv},  {"a.Csv", Format::Csv},    {".csv", Format::Csv},
      {"trip.gpx", Format::Gpx}, {"trip.csv.gpx", Format::Gpx}, {"csv", Format::Gpx}, {"trip", Format::Gpx},
      {"", Format::Gpx},         {"trip.csvx", Format::Gpx},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatForFileName(c.name), c.format) << c.name;
}

// Of the five records, the void one, the NaN latitude and latitude 91 are dropped. CSV indices
// keep the original positions 0 and 4. GPX speed is km/h divided by 3.6 (41.4848 gives 11.523555…,
// 36 gives 10). The course of 360 shows in the CSV but not in the GPX.
TEST(GpsExport, DocumentsHoldOnlyPositionsOnTheEarth) {
  GpsRecord voidFix = Fix(1, 2, 3, 4);
  voidFix.valid = 'V';
  const GpsRecord records[] = {Fix(48.1173, 11.516666666666667, 41.4848, 84.4), voidFix, Fix(NAN, 1, 0, 0),
                               Fix(91, 0, 0, 0), Fix(-33.5, -70.25, 36, 360)};
  // The track name is escaped: <, > and & become entities, and the control byte \x01 becomes '?'.
  const std::string gpx = Document(Format::Gpx, "a<b>&\x01.mp4", records, 5);
  EXPECT_EQ(gpx, Header(Format::Gpx) +
                     "  <trk>\n    <name>a&lt;b&gt;&amp;?.mp4</name>\n    <trkseg>\n"
                     "      <trkpt lat=\"48.1173\" lon=\"11.516666666666667\"><extensions><gpxtpx:TrackPointExtension>"
                     "<gpxtpx:speed>11.523555555555555</gpxtpx:speed><gpxtpx:course>84.4</gpxtpx:course>"
                     "</gpxtpx:TrackPointExtension></extensions></trkpt>\n"
                     "      <trkpt lat=\"-33.5\" lon=\"-70.25\"><extensions><gpxtpx:TrackPointExtension>"
                     "<gpxtpx:speed>10</gpxtpx:speed></gpxtpx:TrackPointExtension></extensions></trkpt>\n"
                     "    </trkseg>\n  </trk>\n</gpx>\n");
  // A file name holding a comma or quotes is wrapped in quotes, with each inner quote doubled.
  const std::string csv = Document(Format::Csv, "x,\"y\".mp4", records, 5);
  EXPECT_EQ(csv, "file,index,lat,lon,speed_kmh,course\n"
                 "\"x,\"\"y\"\".mp4\",0,48.1173,11.516666666666667,41.4848,84.4\n"
                 "\"x,\"\"y\"\".mp4\",4,-33.5,-70.25,36,360\n");
  // Nothing to write: the document around an empty track.
  EXPECT_EQ(Document(Format::Csv, "n", nullptr, 5), "file,index,lat,lon,speed_kmh,course\n");
  // A count of zero with real records still yields the full frame around an empty trkseg.
  EXPECT_EQ(Document(Format::Gpx, "n", records, 0),
            Header(Format::Gpx) + "  <trk>\n    <name>n</name>\n    <trkseg>\n    </trkseg>\n  </trk>\n</gpx>\n");
}
