# Sounds and music. Each file is loaded under a name, and the names are
# bound to the contexts the game plays: the surface sounds and the herring
# pickup of the race, and one piece of music per screen. The game never
# plays a file by itself, so a different sound for a context is a change
# here only.
#
# Without an audio device (no_audio, or none to open) nothing loads and the
# bindings below bind nothing; the game then runs silent.

# The race: loops while Kiv slides on each surface or flies, and a chime
# for each herring.
foreach {name file} {
    snow_slide      sounds/snow_slide.wav
    ice_slide       sounds/ice_slide.wav
    rock_slide      sounds/rock_slide.wav
    wind            sounds/wind.wav
    herring_pickup  sounds/herring_pickup.wav
} {
    kiv_load_sound $name $file
}
kiv_bind_sounds snow_sound snow_slide
kiv_bind_sounds ice_sound ice_slide
kiv_bind_sounds rock_sound rock_slide
kiv_bind_sounds flying_sound wind
kiv_bind_sounds item_collect herring_pickup

# One piece per screen, each looping for as long as its screen shows. The
# menu screens share one context, so moving between them keeps the music
# going.
foreach {name file} {
    splash     music/splash.ogg
    menu       music/menu.ogg
    loading    music/loading.ogg
    intro      music/intro.ogg
    racing     music/racing.ogg
    paused     music/paused.ogg
    game_over  music/game_over.ogg
    credits    music/credits.ogg
} {
    kiv_load_music $name $file
}
foreach {context name} {
    splash_screen   splash
    start_screen    menu
    loading         loading
    intro           intro
    racing          racing
    paused          paused
    game_over       game_over
    credits_screen  credits
} {
    kiv_bind_music $context $name -1
}
