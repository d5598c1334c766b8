#pragma once
// The small style settings shared by the custom-drawn controls.

namespace vendrel {

// A one-pixel frame cut into or out of the surface; Space draws nothing.
enum class BevelCut { None, Lowered, Raised, Space };

// Stored by the displays for the windows' settings; draws nothing.
enum class BorderKind { None, Single };

// Where a text sits in its box.
enum class TextAlignment { Left, Right, Center };

} // namespace vendrel
