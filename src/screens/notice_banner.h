// Draws the player's notices (foundation/player_notice.h) over the frame
// about to be shown: a dark band along the top of the window with the
// text, each notice for a few seconds, one after the other.
#pragma once

void draw_player_notice_banner();
