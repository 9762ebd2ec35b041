#pragma once

namespace corvane::platform {

/// Names the calling thread, so that top, perf and a crash record tell the program's threads apart. Linux keeps
/// at most 15 characters; a longer name is cut. Harmless where the system keeps no names.
void NameCurrentThread(const char *name);

} // namespace corvane::platform
