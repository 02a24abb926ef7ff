#pragma once

namespace lumetra {

// The main tabs, left to right.
enum class MainTab { ThumbNails, Edit, Organize, SlideShow, Batch, MultiMedia, CloudEMail };

} // namespace lumetra
