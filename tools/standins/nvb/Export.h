#pragma once

// Functions the library exports; everything else stays inside it.
#define NVB_EXPORT extern "C" __attribute__((visibility("default")))
