# The measurement analyser's benchmark, included from this folder's CMakeLists.txt.
add_executable(qel_analyser_bench ${CMAKE_CURRENT_LIST_DIR}/AnalyserBench.cpp)
target_link_libraries(qel_analyser_bench PRIVATE qel_dsp qel_warnings benchmark::benchmark)
