#pragma once
// fst declares everything in one header, reached through aeffect.h.
#include "aeffect.h"
