// Private to the DOS names: the state UseDosNamesState handed over.
#pragma once

#include "dosnames/dosnames.h"

inline DosNamesState* namesInUse = nullptr;
inline DosNamesState& RunNames() { return *namesInUse; }
