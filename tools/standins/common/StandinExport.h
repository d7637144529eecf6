#pragma once

// Functions a stand-in library exports; everything else stays inside it.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
