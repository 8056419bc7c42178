// Courses of the player's own: folders in "courses" of the per-user
// directory, laid out as the installed courses are, each listed in practice
// after the installed ones (in folder-name order) with its picture.
//
//   <dir>/<course>/course.tcl            the course script, as installed
//   <dir>/<course>/elev.rgb ...          the images the script reads
//   <dir>/<course>/practice.txt          how practice lists it (optional,
//                                        else by its folder name):
//       -name {Shown Name} -description {A line.} -par_time 60
//   <dir>/<course>/preview_sunny.rgb     its picture in each light (optional;
//   <dir>/<course>/preview_cloudy.rgb    also _night); the sunny one stands
//                                        for the course's other lights
//
// They come from outside the game, so none of them may stop it: a folder
// without a course script, with a listing that cannot be read, or named as
// an installed course (which wins) or listed under the name of a course
// already listed is skipped with a warning naming it. A course whose script
// or images turn out broken when it is raced fails to load like any other
// course: a warning, and the player is back at the race selection.
#pragma once

#include <string>

// The "courses" folder of the per-user directory; empty when there is no
// per-user directory.
std::string default_player_courses_dir();

// Makes `dir` the folder of the player's courses for loading them and
// appends its courses to the practice list. A missing folder adds none.
// Returns the number of courses added.
int add_player_courses(const std::string& dir);
