#pragma once

// Counts the top-level widgets (windows, menus, dialogs) a Qt application
// creates, from the moment its application object exists, without any help
// from the code under test: an application-wide event filter sees the first
// event each of them receives, hidden or shown.

namespace quorvane::testing {

// How many distinct top-level widgets have received an event so far.
int top_level_widgets_seen();

// From now on, the event loop is asked to end two seconds after the first
// top-level widget appears, so a start-up that goes too far still returns.
void end_event_loop_at_first_window();

}  // namespace quorvane::testing
