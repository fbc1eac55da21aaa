// The `ovrano meta` command: its report formats and exit status, and its agreement with the sample
// card's manifest for every clip.
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Fixtures.h"

using namespace fixtures;
using nlohmann::json;

namespace {

// status stays -1 when popen fails or the child did not exit normally; out holds the child's
// standard output and err its standard error as read back from a file.
struct CommandResult {
  int status = -1;
  std::string out, err;
};

// Wraps s in single quotes for /bin/sh and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so "a'b" becomes 'a'\''b' and names such as "a b.mp4" or "x&y.mp4" stay one
// argument.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// popen gives only the child's standard output, so standard error is redirected to stderr.txt in
// dir and read back after the child ends; every call rewrites that same file.
CommandResult Meta(const std::vector<std::string>& args, const ScratchDir& dir) {
  std::string cmd = Quote(OVRANO_BIN);
  cmd += " meta";
  for (const auto& a : args) {
    cmd += ' ';
    cmd += Quote(a);
  }
  const std::string errPath = dir.path() + "/stderr.txt";
  cmd += " 2>";
  cmd += Quote(errPath);
  CommandResult r;
  FILE* p = popen(cmd.c_str(), "r");
  // On popen failure the result is status -1 with empty out and err.
  if (!p) return r;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose waits for the child, so stderr.txt is complete before it is read below; a child ended
  // by a signal leaves status at -1.
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream e(errPath);
  std::stringstream ss;
  ss << e.rdbuf();
  r.err = ss.str();
  return r;
}

// Each line must be one complete JSON value: json::parse throws on anything else, so stray text on
// standard output fails the test.
std::vector<json> Lines(const std::string& out) {
  std::vector<json> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(json::parse(line));
  return lines;
}

// kRmc is a valid northern, eastern fix; kVoid has empty fields, which the parser skips, so its
// record reads valid 'N'.
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
const std::string kVoid = "$GPRMC,,V,,,,,,,,,,N";

// Three video frames, two GPSR sentences, a TIME atom and two SENS samples, the second with event
// time 9.
Bytes Clip() {
  return Ftyp() + Atom("moov", Atom("mvhd", Zeros(100)) + VideoTrak(3) +
                                   Atom("udta", Gpsr({kRmc, kVoid}) + Atom("TIME", Zeros(4)) +
                                                    Atom("SENS", SensBody({{0.1f, -0.2f, 1.0f, 0}, {0.5f, 0.5f, 0.5f, 9}}))));
}

// One JSON line per argument, in argument order; a file no parser accepts still gets a line, with
// parser -1, an empty name and an empty gps list.
TEST(MetaCommand, JsonLinesReport) {
  ScratchDir dir;
  const std::string clip = dir.Write("a b.mp4", Clip());
  const std::string plain = dir.Write("plain.bin", Bytes(300, 'x'));
  CommandResult r = Meta({clip, plain}, dir);
  EXPECT_EQ(r.status, 0);
  auto lines = Lines(r.out);  // standard output holds nothing but the JSON lines
  ASSERT_EQ(lines.size(), 2u);
  const json& j = lines[0];
  EXPECT_EQ(j["file"], clip);
  EXPECT_EQ(j["parser"], 0);
  EXPECT_EQ(j["parser_name"], "MovieSimpleParser");
  EXPECT_EQ(j["frame_count"], 3);
  ASSERT_EQ(j["gps"].size(), 2u);
  EXPECT_EQ(j["gps"][0]["valid"], "A");
  EXPECT_EQ(j["gps"][0]["is_rmc"], 1);
  EXPECT_EQ(j["gps"][0]["lat_hemisphere"], "N");
  // Compared with ==, so the printed double must read back bit for bit; speed is 22.4 knots ×
  // 1.852 = 41.4848 km/h.
  EXPECT_EQ(j["gps"][0]["latitude"].get<double>(), 48.0 + 7.038 / 60.0);  // exact round trip
  EXPECT_EQ(j["gps"][0]["speed"].get<double>(), 22.4 * 1.852);
  EXPECT_EQ(j["gps"][1]["valid"], "N");
  EXPECT_EQ(j["gps"][1]["lat_hemisphere"], "");
  ASSERT_EQ(j["gsensor"].size(), 2u);
  // The sample stores a float, so the expected value is -0.2f widened to double, not -0.2.
  EXPECT_EQ(j["gsensor"][0]["y"].get<double>(), double(-0.2f));
  EXPECT_EQ(j["gsensor"][1]["event_time"], 9);
  // Without --sei the report has no "sei" key at all.
  EXPECT_FALSE(j.contains("sei"));
  EXPECT_EQ(lines[1]["parser"], -1);
  EXPECT_EQ(lines[1]["parser_name"], "");
  EXPECT_TRUE(lines[1]["gps"].empty());
  // The parser's marker lines go to standard error.
  EXPECT_NE(r.err.find("frame_count = 3"), std::string::npos);
  EXPECT_NE(r.err.find("= TIME_ATOM ="), std::string::npos);
}

TEST(MetaCommand, RepeatedRowsArePrintedAsTheirOwn) {
  // Rows equal to the one before may reuse its text; 0.0 and -0.0 compare equal but print apart.
  ScratchDir dir;
  const std::string clip = dir.Write(
      "r.mp4", Ftyp() + Atom("moov", Atom("mvhd", Zeros(100)) + VideoTrak(4) +
                                         Atom("udta", Gpsr({kRmc, kRmc, kVoid, kRmc}) +
                                                          Atom("SENS", SensBody({{0.0f, 1.0f, 1.0f, 0},
                                                                                 {-0.0f, 1.0f, 1.0f, 0},
                                                                                 {-0.0f, 1.0f, 1.0f, 0},
                                                                                 {-0.0f, 1.0f, 1.0f, 5}})))));
  CommandResult r = Meta({clip}, dir);
  ASSERT_EQ(r.status, 0);
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  const json& gps = lines[0]["gps"];
  ASSERT_EQ(gps.size(), 4u);
  // The second row repeats the first sentence and the fourth follows a void one; both must equal
  // row 0 field for field.
  EXPECT_EQ(gps[1], gps[0]);
  EXPECT_EQ(gps[2]["valid"], "N");
  EXPECT_EQ(gps[3], gps[0]);
  const json& g = lines[0]["gsensor"];
  ASSERT_EQ(g.size(), 4u);
  const bool negative[] = {false, true, true, true};
  // signbit is needed here because 0.0 == -0.0 and EXPECT_EQ could not tell the rows apart.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::signbit(g[i]["x"].get<double>()), negative[i]) << i;
  EXPECT_EQ(g[2]["event_time"], 0);
  EXPECT_EQ(g[3]["event_time"], 5);
  // Pins the printed text of rows 0 and 1, so a printer that reuses the previous row's text
  // whenever the rows compare equal would print "0.0" twice and fail here.
  EXPECT_NE(r.out.find("{\"x\":0.0,\"y\":1.0,\"z\":1.0,\"event_time\":0},{\"x\":-0.0,"), std::string::npos);
}

TEST(MetaCommand, MissingFileGivesStatus2AndNamesIt) {
  ScratchDir dir;
  const std::string clip = dir.Write("ok.mp4", Clip());
  const std::string missing = dir.path() + "/nowhere.mp4";
  // The directory argument fails to open just as the missing path does; both must be named on
  // standard error.
  CommandResult r = Meta({clip, missing, dir.path()}, dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Lines(r.out).size(), 1u);  // the readable file is still reported
  EXPECT_NE(r.err.find("nowhere.mp4"), std::string::npos);
  EXPECT_NE(r.err.find("cannot open '" + dir.path() + "'"), std::string::npos);
  // Neither no file arguments nor an unknown option may pass as success.
  EXPECT_EQ(Meta({}, dir).status, 2);
  EXPECT_EQ(Meta({"--bogus", clip}, dir).status, 2);
}

// Both formats keep only usable records. 48 + 7.038/60 gives 48.1173 and 11 + 31/60 gives
// 11.516666666666667. GPX speed is in m/s (41.4848 / 3.6 = 11.523555555555555), while CSV keeps
// km/h and the course 84.4.
TEST(MetaCommand, GpxAndCsvHoldTheUsableTrack) {
  ScratchDir dir;
  const std::string clip = dir.Write("x&y.mp4", Clip());
  CommandResult gpx = Meta({"--gpx", clip}, dir);
  EXPECT_EQ(gpx.status, 0);
  // rfind with position 0 matches only at the very start, so this checks the XML declaration opens
  // the output.
  EXPECT_EQ(gpx.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\"", 0), 0u);
  // The file name is XML-escaped in GPX ("&" to "&amp;") but written as is in CSV.
  EXPECT_NE(gpx.out.find("<name>" + dir.path() + "/x&amp;y.mp4</name>"), std::string::npos);
  size_t points = 0;
  // Counts "<trkpt " occurrences; ++at moves past each match so the same one is not counted twice.
  for (size_t at = 0; (at = gpx.out.find("<trkpt ", at)) != std::string::npos; ++at) ++points;
  EXPECT_EQ(points, 1u);  // the void record is left out
  EXPECT_NE(gpx.out.find("<trkpt lat=\"48.1173\" lon=\"11.516666666666667\">"), std::string::npos);
  EXPECT_NE(gpx.out.find("<gpxtpx:speed>11.523555555555555</gpxtpx:speed>"), std::string::npos);  // m/s
  EXPECT_NE(gpx.out.find("</gpx>\n"), std::string::npos);

  CommandResult csv = Meta({"--csv", clip}, dir);
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out, "file,index,lat,lon,speed_kmh,course\n" + dir.path() + "/x&y.mp4,0,48.1173,11.516666666666667," +
                         "41.4848,84.4\n");
}

#ifdef OVRANO_TEST_CARD_DIR
// Runs only when the card directory is configured; manifest entries without "metadata" are
// skipped. Manifest keys are camelCase, report keys snake_case.
TEST(MetaCommand, AgreesWithTheSampleCardManifest) {
  const std::string card = OVRANO_TEST_CARD_DIR;
  std::ifstream in(card + "/card.json");
  ASSERT_TRUE(in.good()) << "no sample card at " << card;
  const json manifest = json::parse(in);
  ScratchDir dir;
  int clips = 0;
  for (const json& f : manifest["files"]) {
    if (!f.contains("metadata")) continue;
    ++clips;
    const std::string path = card + "/" + f["path"].get<std::string>();
    SCOPED_TRACE(path);
    // All clips share one scratch dir, so each run overwrites the previous stderr.txt.
    CommandResult r = Meta({"--sei", path}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const json& got = lines[0];
    const json& want = f["metadata"];
    EXPECT_EQ(got["parser"], want["parser"]);
    EXPECT_EQ(got["parser_name"], want["parserName"]);
    EXPECT_EQ(got["frame_count"], want["frameCount"]);
    ASSERT_EQ(got["gps"].size(), want["gps"].size());
    for (size_t i = 0; i < want["gps"].size(); ++i) {
      const json &g = got["gps"][i], &w = want["gps"][i];
      EXPECT_EQ(g["valid"], w["valid"]) << i;
      EXPECT_EQ(g["is_rmc"], w["isRmc"]) << i;
      EXPECT_EQ(g["lat_hemisphere"], w["latHemisphere"]) << i;
      EXPECT_EQ(g["lon_hemisphere"], w["lonHemisphere"]) << i;
      // All numbers are compared exactly, not within a tolerance.
      EXPECT_EQ(g["latitude"].get<double>(), w["latitude"].get<double>()) << i;
      EXPECT_EQ(g["longitude"].get<double>(), w["longitude"].get<double>()) << i;
      EXPECT_EQ(g["speed"].get<double>(), w["speed"].get<double>()) << i;
      EXPECT_EQ(g["course"].get<double>(), w["course"].get<double>()) << i;
    }
    ASSERT_EQ(got["gsensor"].size(), want["gsensor"].size());
    for (size_t i = 0; i < want["gsensor"].size(); ++i) {
      const json &g = got["gsensor"][i], &w = want["gsensor"][i];
      for (const char* axis : {"x", "y", "z"}) EXPECT_EQ(g[axis].get<double>(), w[axis].get<double>()) << i << axis;
      EXPECT_EQ(g["event_time"], w["eventTime"]) << i;
    }
    // A file with no "sei" entry expects an empty list, so --sei must then report no units.
    const json wantSei = f.value("sei", json::array());
    ASSERT_EQ(got["sei"].size(), wantSei.size());
    for (size_t i = 0; i < wantSei.size(); ++i) {
      const json &g = got["sei"][i], &w = wantSei[i];
      EXPECT_EQ(g["has_fix"], w["hasFix"]) << i;
      EXPECT_EQ(g["speed_unit"], w["speedUnit"]) << i;
      for (const char* k : {"latitude", "longitude", "speed", "gx", "gy", "gz"})
        EXPECT_EQ(g[k].get<double>(), w[k].get<double>()) << i << k;
    }
  }
  // Keeps a mostly empty manifest from passing the loop with nothing checked.
  EXPECT_GT(clips, 10);
}
#endif

}  // namespace
