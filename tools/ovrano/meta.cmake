# ovrano meta: the metadata parsers' view of clips as JSON Lines, GPX or CSV. The light tool reads
# the parsers only; --sei (FFmpeg demultiplexing) runs in ovrano-av.
foreach(tool ovrano ovrano-av)
  target_sources(${tool} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MetaCommand.cpp)
  target_link_libraries(${tool} PRIVATE ovrano_metadata nlohmann_json::nlohmann_json)
  target_compile_definitions(${tool} PRIVATE OVRANO_HAVE_META_COMMAND)
endforeach()
target_link_libraries(ovrano-av PRIVATE PkgConfig::FFMPEG)
target_compile_definitions(ovrano-av PRIVATE OVRANO_META_WITH_SEI)

# The light tool runs once per shell command, often on a single clip, so its start-up counts: linked
# statically it skips loading the C++ library (about 1 ms of a 2 ms run). The sanitizer runtimes do
# not link statically, and a system without static libraries keeps the shared ones.
if(NOT OVRANO_ASAN AND NOT OVRANO_TSAN)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("#include <string>
int main(int argc, char**) { return static_cast<int>(std::to_string(argc).size()); }" OVRANO_STATIC_LINK_WORKS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(OVRANO_STATIC_LINK_WORKS)
    target_link_options(ovrano PRIVATE -static)
  else()
    target_link_options(ovrano PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endif()
