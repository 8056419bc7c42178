# Glissora start-up script. It runs once, from the data directory, after
# every kiv_ command has been registered, and loads the game's content
# through them. Each content area keeps its loading in a script of its own,
# sourced from here.

# Course scripts run in a sandbox of their own: of what is defined here
# and in the scripts sourced below, they see the kiv_ commands and a copy
# of every procedure and global variable whose name begins with glissora_.

# Content scripts report through this so a broken data file is easy to find.
proc glissora_source {file} {
    if {[catch {uplevel #0 [list source $file]} message]} {
        error "$file: $message"
    }
}

glissora_source textures.tcl
glissora_source fonts.tcl
glissora_source sounds.tcl
glissora_source theme.tcl
# The events, cups and races and the courses open for practice; written
# by the events tool (tools/events) after racing every race.
glissora_source events.tcl
