#pragma once
// The editor's line limit, on its own so that the screen's help text can state it
// without the screen and the editor including each other.

// The most bytes a line may have: one sentence record of her memory.
inline constexpr int kLineLimit = 68;
