/*
 * Makes Qel3AnalysisApplication the program JUCE starts and runs.
 */
#include "analysis/app/Qel3AnalysisApplication.h"

START_JUCE_APPLICATION (Zo::Products::Qel3::Analysis::Qel3AnalysisApplication)
