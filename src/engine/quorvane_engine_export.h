#pragma once

#if defined(QUORVANE_ENGINE_BUILD)
#define QUORVANE_ENGINE_EXPORT __attribute__((visibility("default")))
#else
#define QUORVANE_ENGINE_EXPORT __attribute__((visibility("default")))
#endif
