# The compositor: at the canvas rate it draws a snapshot of the item table
# into one canvas (ItemPainter per item) and hands it to the preview and the
# encoder; CanvasPool keeps the canvases and knows who holds them, FramePacer
# keeps the rate, ProcessStats measures the load the preview shows.
target_sources(castcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Compositor.h ${CMAKE_CURRENT_LIST_DIR}/Compositor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CanvasPool.h ${CMAKE_CURRENT_LIST_DIR}/CanvasPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FramePacer.h ${CMAKE_CURRENT_LIST_DIR}/FrameRateCounter.h
  ${CMAKE_CURRENT_LIST_DIR}/ItemView.h
  ${CMAKE_CURRENT_LIST_DIR}/ItemPainter.h ${CMAKE_CURRENT_LIST_DIR}/ItemPainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcessStats.h ${CMAKE_CURRENT_LIST_DIR}/ProcessStats.cpp)
