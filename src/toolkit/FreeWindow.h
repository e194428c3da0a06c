#pragma once

class QWidget;

namespace toolkit {

// The program's frame, which its free-standing windows (the ledger browser, the history, report
// previews) belong to; nullptr before it is made and once it is gone.
void setFrame(QWidget *frame);
QWidget *frame();

// Makes the window a free-standing window of the frame's that stays above it: transient for it,
// which the window system keeps above its owner for a dialog's type only. Its border keeps its
// own buttons; a window that asks for none keeps a normal window's. Nothing without a frame.
void keepAboveFrame(QWidget &window);

// Fits the window into its screen's available area: a window that can be resized is made no
// larger, a fixed-size one that does not fit gets scroll bars, and it is moved inside, its
// top-left corner first.
void keepOnScreen(QWidget &window);

} // namespace toolkit
