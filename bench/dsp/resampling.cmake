# The oversampler's and the buffer resampler's benchmark, included from this folder's CMakeLists.txt.
add_executable(qel_resampling_bench ${CMAKE_CURRENT_LIST_DIR}/ResamplingBench.cpp)
target_include_directories(qel_resampling_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(qel_resampling_bench PRIVATE qel_dsp qel_juce benchmark::benchmark qel_warnings)
