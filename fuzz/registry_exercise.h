// The registry calls the program and zephine32-reg make, run over whatever
// database the store has open, for the targets that damage that database.
#ifndef ZEPHINE32_FUZZ_REGISTRY_EXERCISE_H
#define ZEPHINE32_FUZZ_REGISTRY_EXERCISE_H

#include <cstdint>

namespace zpfuzz {

// Reads (as LoadCfg does, and a walk of the whole tree as an export does),
// then writes and deletes (as the move and an import do). `choice` picks
// among the writes. Checks only what holds for any database: results are
// success or an error code, texts fit their buffers, a deleted key's handle
// fails, and the tree the store reports has no loops (the export of
// zephine32-reg recurses through it without a bound).
void ExerciseRegistry(uint32_t choice);

}  // namespace zpfuzz

#endif  // ZEPHINE32_FUZZ_REGISTRY_EXERCISE_H
