// How a module emulator offers itself to the backplane's settings (environment_slots.cpp): its
// shared library exports one factory function under this name, which the backplane looks up
// when a slot setting names the module's kind.
#pragma once

#include "sim/sable/slot_module.h"

// A new module of the library's kind, owned by the caller (deleted through SlotModule).
#define SABLE_SIM_CREATE_MODULE "SableSim_CreateModule"
using SableSimCreateModule = fieldbus::sim::sable::SlotModule* (*)();
