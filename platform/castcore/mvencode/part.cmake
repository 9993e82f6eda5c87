# libmvencode.so: the encoders, the push and the recording, and the cameras'
# MJPG decoder. The program never links it: output/ loads it on first need,
# so that a start maps neither libavcodec nor libavformat (nor the hundred
# libraries they pull). It implements the interface of output/Encoder.h and
# sits beside the program; tests that use its parts directly link it.
#
# It is built from this folder plus one file of foundation's: the library
# links nothing of the program, so ThreadSignalStack (each of its threads
# needs an alternate stack for the crash handler) is compiled into it from
# foundation/. MediaClock.cpp, the engine's one clock, lives here and is
# compiled into the engine as well (audio/part.cmake), so both sides read the
# same clock without the engine loading this library.
add_library(mvencode SHARED
  ${CMAKE_CURRENT_LIST_DIR}/AudioEncoder.h ${CMAKE_CURRENT_LIST_DIR}/AudioEncoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AvJpegDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EncodedStream.h ${CMAKE_CURRENT_LIST_DIR}/AvError.h
  ${CMAKE_CURRENT_LIST_DIR}/FfmpegEncoder.h ${CMAKE_CURRENT_LIST_DIR}/FfmpegEncoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EncoderCore.h ${CMAKE_CURRENT_LIST_DIR}/EncodeLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EncoderSettings.cpp ${CMAKE_CURRENT_LIST_DIR}/RecordingHandOver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionDrain.cpp ${CMAKE_CURRENT_LIST_DIR}/RecordingCuts.h
  ${CMAKE_CURRENT_LIST_DIR}/IoDeadline.h ${CMAKE_CURRENT_LIST_DIR}/LatencyMeter.h
  ${CMAKE_CURRENT_LIST_DIR}/MediaClock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MuxWriter.h ${CMAKE_CURRENT_LIST_DIR}/MuxWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketQueue.h ${CMAKE_CURRENT_LIST_DIR}/PacketQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PushAddress.h ${CMAKE_CURRENT_LIST_DIR}/PushAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PushOutput.h ${CMAKE_CURRENT_LIST_DIR}/PushOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordFile.h ${CMAKE_CURRENT_LIST_DIR}/RecordFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordOutput.h ${CMAKE_CURRENT_LIST_DIR}/RecordOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionTimeline.h ${CMAKE_CURRENT_LIST_DIR}/SessionTimeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoEncoder.h ${CMAKE_CURRENT_LIST_DIR}/VideoEncoder.cpp
  ${CMAKE_SOURCE_DIR}/foundation/ThreadSignalStack.h ${CMAKE_SOURCE_DIR}/foundation/ThreadSignalStack.cpp)
# Includes name their folder from the castcore root ("mvencode/MuxWriter.h").
target_include_directories(mvencode PUBLIC ${CMAKE_CURRENT_LIST_DIR}/.. PRIVATE ${CMAKE_SOURCE_DIR}/foundation)
target_link_libraries(mvencode PUBLIC Qt5::Core Qt5::Gui PRIVATE PkgConfig::FFMPEG libyuv::yuv Threads::Threads)
set_target_properties(mvencode PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/app)
