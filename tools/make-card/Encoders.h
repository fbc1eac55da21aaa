// libavcodec encoders for the sample clips: H.264 through libx264 and AAC through FFmpeg's own encoder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Scene.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace makecard {

// One coded picture as a list of NAL units (without start codes).
struct CodedPicture {
  std::vector<Bytes> nals;
  bool key = false;
};

class H264Encoder {
 public:
  H264Encoder() = default;
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  // globalHeader: parameter sets go to Sps()/Pps() (MP4); otherwise they stay in every key picture (AVI).
  bool Open(int width, int height, int fps, int gop, bool globalHeader, std::string* error);
  // Encodes one picture (nullptr flushes); appends finished pictures in output order.
  bool Encode(const Picture* pic, std::vector<CodedPicture>& out, std::string* error);
  const Bytes& Sps() const { return m_sps; }
  const Bytes& Pps() const { return m_pps; }

 private:
  bool Drain(std::vector<CodedPicture>& out, std::string* error);
  AVCodecContext* m_ctx = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_pkt = nullptr;
  int64_t m_pts = 0;
  Bytes m_sps, m_pps;
};

// NAL units of an Annex B byte stream; the encoder's own SEI messages are left out.
std::vector<Bytes> SplitAnnexB(const uint8_t* data, size_t size, bool dropSei);
// AVCDecoderConfigurationRecord for one SPS and one PPS (4-byte NAL lengths).
Bytes MakeAvcC(const Bytes& sps, const Bytes& pps);
Bytes ToLengthPrefixed(const std::vector<Bytes>& nals);
Bytes ToAnnexB(const std::vector<Bytes>& nals);

struct AacStream {
  std::vector<Bytes> packets;  // raw AAC frames of 1024 samples
  Bytes config;                // AudioSpecificConfig
  int frameSize = 1024;
};
bool EncodeAac(const std::vector<int16_t>& pcm, int sampleRate, AacStream& out, std::string* error);

// Mono tone whose pitch changes every second (phase-continuous, so there are no clicks).
std::vector<int16_t> MakeTone(int sampleRate, size_t sampleCount, const std::vector<double>& hzPerSecond);

}  // namespace makecard
