# Fonts, rendered by the content tool (tools/content) into fonts/, and the
# font bindings every screen draws its text with. Runs from the data
# directory.
#
# fonts/sans, fonts/sans_bold: DejaVu Sans and Sans Bold, white glyphs.
# fonts/sans_bold_outline: Sans Bold with a dark outline, which stays
# readable over snow, sky and menu backgrounds alike; fonts/sans_outline
# the same in the regular weight, narrower, for the race selection's line
# of requirements, which must end before the lives beside it.
# A binding's colour tints the white of the glyphs; the outline stays dark.

# Loads a generated font under its own name (its texture is font_<name>).
# The splash shows no text, so the picture is read after its first frame.
proc glissora_load_font {name} {
    kiv_defer_texture font_$name fonts/$name.rgb 0 1
    kiv_load_font -name $name -file fonts/$name.tfm -texture font_$name
}
glissora_load_font sans_bold_outline
glissora_load_font sans_outline

set white {1.0 1.0 1.0 1.0}
set gold {1.0 0.86 0.32 1.0}
set ice_blue {0.82 0.91 1.0 1.0}
set grey {0.62 0.66 0.74 1.0}
set red {1.0 0.42 0.36 1.0}

# binding, font, size (the height of capitals and accents above the
# baseline, in pixels), colour. The race display leaves the herring count
# 112 pixels right of its icon: " x 999" must fit at that size.
foreach {binding font size colour} [list \
    time_label              sans_bold_outline 20 $ice_blue \
    time_value              sans_bold_outline 36 $white \
    time_hundredths         sans_bold_outline 22 $white \
    herring_count           sans_bold_outline 26 $white \
    speed_digits            sans_bold_outline 30 $white \
    speed_units             sans_bold_outline 16 $ice_blue \
    fps                     sans_bold_outline 18 $white \
    paused                  sans_bold_outline 48 $white \
    loading                 sans_bold_outline 30 $white \
    race_over               sans_bold_outline 48 $gold \
    race_stats_label        sans_bold_outline 24 $ice_blue \
    race_stats              sans_bold_outline 24 $white \
    race_result_msg         sans_bold_outline 26 $gold \
    menu_label              sans_bold_outline 34 $white \
    button_label            sans_bold_outline 24 $white \
    button_label_hilit      sans_bold_outline 24 $gold \
    button_label_disabled   sans_bold_outline 24 $grey \
    listbox_item            sans_bold_outline 22 $white \
    race_description        sans_bold_outline 16 $white \
    race_requirements_label sans_outline      12 $ice_blue \
    race_requirements       sans_outline      12 $gold \
    event_and_cup_label     sans_bold_outline 22 $white \
    cup_status              sans_bold_outline 18 $gold \
    credits_h1              sans_bold_outline 48 $gold \
    credits_h2              sans_bold_outline 28 $white \
    credits_text            sans_bold_outline 20 $white \
    credits_text_small      sans_bold_outline 14 $ice_blue \
    settings_group          sans_bold_outline 15 $gold \
    settings_item           sans_bold_outline 14 $white \
    settings_item_hilit     sans_bold_outline 14 $gold \
    settings_item_clash     sans_bold_outline 14 $red \
    settings_help           sans_bold_outline 13 $ice_blue \
] {
    kiv_bind_font -binding $binding -font $font -size $size -colour $colour
}
unset white gold ice_blue grey red binding font size colour
