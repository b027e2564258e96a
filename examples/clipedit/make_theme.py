#!/usr/bin/env python3
"""Writes the clip editor demo's look: the SVG images, both style sheets and the resource file.

The images are drawn here, in code, once per palette, so that the light and the dark set never
drift apart; edit this file and run it again (python3 examples/clipedit/make_theme.py) rather
than editing its outputs. Entries of clipedit.qrc outside images/ and style/ are kept.

Sizes are logical pixels. Icons are 20 x 20 and reach the buttons through QIcon, whose SVG
engine renders them sharp at any device pixel ratio. The pictures named by string properties
(the timeline's, the list's drag picture) are read with QPixmap::load, which renders an SVG once
at its own size; every one therefore also has an "@2x" twin of twice the pixel size, which Qt's
image reader marks with device pixel ratio 2, and the host picks the twins on high-density
screens (clipeditstyle.cpp).
"""

import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))

PALETTES = {
    "light": {
        "window": "#eef0f3",
        "panel": "#ffffff",
        "panelAlt": "#f6f7f9",
        "text": "#1d2127",
        "muted": "#5f6873",
        "faint": "#9aa2ac",
        "border": "#d3d8de",
        "borderStrong": "#b9c0c9",
        "hover": "#e3e7ec",
        "pressed": "#d3d9e0",
        "icon": "#37404a",
        "accent": "#2a74d9",
        "accentHover": "#1f65c4",
        "accentPressed": "#1a56a8",
        "accentSoft": "#dce9fb",
        "accentText": "#ffffff",
        "selection": "#cfe0f8",
        "groove": "#c4cad2",
        "grooveEdge": "#b0b7c1",
        "gone": "#7fa9e6",
        "span": "#6fa0e8",
        "spanEdge": "#2a74d9",
        "spanSelected": "#2a74d9",
        "spanSelectedEdge": "#1a56a8",
        "tag": "#e58a1f",
        "danger": "#d64545",
        "tagEdge": "#b86a10",
        "tagGrip": "#ffffff",
        "thumb": "#ffffff",
        "thumbEdge": "#6c7682",
        "thumbShadow": "#000000",
        "thumbShadowOpacity": "0.22",
        "thumbDot": "#2a74d9",
        "thumbOff": "#e4e7eb",
        "thumbOffEdge": "#a7aeb8",
        "video": "#000000",
        "tooltip": "#2b3038",
        "tooltipText": "#f3f4f6",
    },
    "dark": {
        "window": "#1c1f24",
        "panel": "#24282e",
        "panelAlt": "#2a2f36",
        "text": "#e4e7eb",
        "muted": "#a0a8b2",
        "faint": "#6b737d",
        "border": "#363c44",
        "borderStrong": "#4a525c",
        "hover": "#323840",
        "pressed": "#3c434c",
        "icon": "#d2d7dd",
        "accent": "#3d8bf2",
        "accentHover": "#549af5",
        "accentPressed": "#2f76d6",
        "accentSoft": "#233a57",
        "accentText": "#ffffff",
        "selection": "#2c4566",
        "groove": "#3d444d",
        "grooveEdge": "#30363e",
        "gone": "#2f5e9c",
        "span": "#2f66ad",
        "spanEdge": "#4a94f4",
        "spanSelected": "#3d8bf2",
        "spanSelectedEdge": "#8bbcfa",
        "tag": "#f0a23a",
        "danger": "#e05a5a",
        "tagEdge": "#c07a1c",
        "tagGrip": "#3a2a12",
        "thumb": "#f1f3f5",
        "thumbEdge": "#0e1013",
        "thumbShadow": "#000000",
        "thumbShadowOpacity": "0.45",
        "thumbDot": "#3d8bf2",
        "thumbOff": "#5b636d",
        "thumbOffEdge": "#2a2f35",
        "video": "#000000",
        "tooltip": "#e9ecef",
        "tooltipText": "#1d2127",
    },
}


def svg(width, height, body, scale=1):
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
        f'width="{width * scale}" height="{height * scale}" viewBox="0 0 {width} {height}">\n'
        f"{body}</svg>\n"
    )


# --- icons: 20 x 20, strokes 1.6 wide with round ends, in the palette's icon colour ------------


def stroke(d, c, w=1.6):
    return (
        f'<path d="{d}" fill="none" stroke="{c}" stroke-width="{w}" '
        'stroke-linecap="round" stroke-linejoin="round"/>\n'
    )


def fill(d, c):
    return (
        f'<path d="{d}" fill="{c}" stroke="{c}" stroke-width="1" stroke-linejoin="round"/>\n'
    )


def icons(p):
    c = p["icon"]
    a = p["accent"]
    return {
        # transport
        "play": fill("M6.5 4.2 L15.8 10 L6.5 15.8 Z", c),
        "pause": fill("M5.5 4.5 H8.3 V15.5 H5.5 Z", c) + fill("M11.7 4.5 H14.5 V15.5 H11.7 Z", c),
        "stop": fill("M5.2 5.2 H14.8 V14.8 H5.2 Z", c),
        "mute": fill("M3 7.8 H6 L10 4.5 V15.5 L6 12.2 H3 Z", c)
        + stroke("M12.6 7.4 Q14.2 10 12.6 12.6", c)
        + stroke("M14.9 5.4 Q18 10 14.9 14.6", c),
        "remaining-time": stroke("M5.5 3 H14.5 M5.5 17 H14.5", c)
        + stroke("M6.5 3 C6.5 7.5 10 8 10 10 C10 12 6.5 12.5 6.5 17", c)
        + stroke("M13.5 3 C13.5 7.5 10 8 10 10 C10 12 13.5 12.5 13.5 17", c)
        + fill("M7.8 15.6 Q10 12.6 12.2 15.6 Z", c),
        "fit": stroke("M3 7.5 V3 H7.5 M12.5 3 H17 V7.5 M17 12.5 V17 H12.5 M7.5 17 H3 V12.5", c)
        + stroke("M7 8 H13 V12 H7 Z", c, 1.4),
        # clip buttons
        "play-all": stroke("M3 5 H9.5 M3 10 H8 M3 15 H9.5", c) + fill("M11.5 5.5 L18 10 L11.5 14.5 Z", c),
        "prev-mark": stroke("M4 3 V17", c)
        + fill("M4.8 3.2 L9 5 L4.8 6.8 Z", a)
        + stroke("M17 11 H8.5 M11.5 8 L8.5 11 L11.5 14", c),
        "next-mark": stroke("M16 3 V17", c)
        + fill("M15.2 3.2 L11 5 L15.2 6.8 Z", a)
        + stroke("M3 11 H11.5 M8.5 8 L11.5 11 L8.5 14", c),
        "start-point": stroke("M8 3.5 H4.5 V16.5 H8", c, 1.9) + fill("M10.5 6.5 L16 10 L10.5 13.5 Z", a),
        "end-point": stroke("M12 3.5 H15.5 V16.5 H12", c, 1.9) + fill("M9.5 6.5 L4 10 L9.5 13.5 Z", a),
        "prev-frame": fill("M4.5 5 H6.6 V15 H4.5 Z", c) + fill("M15.5 5 L8.5 10 L15.5 15 Z", c),
        "next-frame": fill("M13.4 5 H15.5 V15 H13.4 Z", c) + fill("M4.5 5 L11.5 10 L4.5 15 Z", c),
        "prev-keyframe": fill("M7.5 6 L2.5 10 L7.5 14 Z", c) + fill("M13 5.5 L17.5 10 L13 14.5 L8.5 10 Z", a),
        "next-keyframe": fill("M12.5 6 L17.5 10 L12.5 14 Z", c) + fill("M7 5.5 L11.5 10 L7 14.5 L2.5 10 Z", a),
        "new-clip": stroke("M2.5 7 H11 V15 H2.5 Z", c) + stroke("M15.5 6.5 V14.5 M11.5 10.5 H19", a, 1.9),
        "split": stroke("M2.5 7.5 H7.5 V14.5 H2.5 Z M12.5 7.5 H17.5 V14.5 H12.5 Z", c)
        + stroke("M10 6.5 V18", a, 1.7)
        + fill("M7.6 2.4 H12.4 L10 5 Z", a),
        # list buttons and the mode switch
        "delete": stroke("M3.5 5.8 H16.5 M8 5.8 V3.6 H12 V5.8", c)
        + stroke("M5.3 5.8 L6.2 16.6 H13.8 L14.7 5.8", c)
        + stroke("M8.4 8.8 V13.6 M11.6 8.8 V13.6", c, 1.4),
        "move-up": stroke("M10 16.5 V3.8 M4.8 9 L10 3.8 L15.2 9", c),
        "move-down": stroke("M10 3.5 V16.2 M4.8 11 L10 16.2 L15.2 11", c),
        "segment-list": fill("M3 4 H5.6 V6.6 H3 Z M3 8.7 H5.6 V11.3 H3 Z M3 13.4 H5.6 V16 H3 Z", c)
        + stroke("M8.5 5.3 H17 M8.5 10 H17 M8.5 14.7 H17", c),
        # the time editors' step arrows
        "arrow-up": stroke("M3 7 L6 4 L9 7", c, 1.5),
        "arrow-down": stroke("M3 5 L6 8 L9 5", c, 1.5),
        "arrow-up-disabled": stroke("M3 7 L6 4 L9 7", p["faint"], 1.5),
        "arrow-down-disabled": stroke("M3 5 L6 8 L9 5", p["faint"], 1.5),
    }


ARROWS = ("arrow-up", "arrow-down", "arrow-up-disabled", "arrow-down-disabled")


# --- message box icons: 32 x 32, for the style's standard icons (clipeditstyle.cpp) -------------


def dialog_icons(p):
    white = "#ffffff"

    def glyph(d, c=white, w=3.2):
        return stroke(d, c, w)

    def dot(x, y, c=white):
        return f'<circle cx="{x}" cy="{y}" r="2" fill="{c}"/>\n'

    disc = '<circle cx="16" cy="16" r="14" fill="{}"/>\n'.format
    return {
        "dialog-question": disc(p["accent"])
        + glyph("M11.8 12.2 C11.8 9.2 13.8 7.6 16.2 7.6 C18.6 7.6 20.4 9.3 20.4 11.6 "
                "C20.4 14.8 16.2 15.2 16.2 18.6")
        + dot(16.2, 23.6),
        "dialog-information": disc(p["accent"]) + dot(16, 9.4) + glyph("M16 14.2 V23.6"),
        "dialog-warning": f'<path d="M16 3 L30 27.5 H2 Z" fill="{p["tag"]}" stroke="{p["tag"]}" '
        'stroke-width="2.4" stroke-linejoin="round"/>\n'
        + glyph("M16 11.5 V19", "#2b1d08")
        + dot(16, 23.4, "#2b1d08"),
        "dialog-error": disc(p["danger"]) + glyph("M11 11 L21 21 M21 11 L11 21"),
    }



# --- timeline images ---------------------------------------------------------------------------
# The bar keeps two pixels at each end and three at top and bottom of groove and span unscaled,
# so their ends are drawn within those strips and the middle columns are plain.

TIMELINE_SIZES = {
    "groove": (16, 6),
    "gone": (16, 6),
    "clip-span": (16, 10),
    "clip-span-selected": (16, 10),
    "clip-start": (8, 24),
    "clip-end": (8, 24),
    "thumb": (18, 18),
    "thumb-disabled": (18, 18),
}


def timeline(p):
    def bar(c, edge):
        return (
            f'<rect x="0" y="0" width="16" height="6" rx="2" ry="2" fill="{edge}"/>\n'
            f'<rect x="0.5" y="0.5" width="15" height="5" rx="1.5" ry="1.5" fill="{c}"/>\n'
        )

    def span(c, edge):
        return (
            f'<rect x="0" y="0" width="16" height="10" rx="2" ry="2" fill="{edge}"/>\n'
            f'<rect x="1" y="1" width="14" height="8" rx="1" ry="1" fill="{c}"/>\n'
        )

    def tag(d, grip_x):
        return (
            f'<path d="{d}" fill="{p["tag"]}" stroke="{p["tagEdge"]}" stroke-width="1"/>\n'
            f'<path d="M{grip_x} 9 V15" stroke="{p["tagGrip"]}" stroke-width="1" '
            'stroke-linecap="round" opacity="0.85"/>\n'
        )

    def knob(face, edge, dot, shadow):
        out = ""
        if shadow:
            out += (
                f'<circle cx="9" cy="9.6" r="8.2" fill="{p["thumbShadow"]}" '
                f'opacity="{p["thumbShadowOpacity"]}"/>\n'
            )
        out += f'<circle cx="9" cy="9" r="7.4" fill="{face}" stroke="{edge}" stroke-width="1"/>\n'
        if dot:
            out += f'<circle cx="9" cy="9" r="2.4" fill="{dot}"/>\n'
        return out

    return {
        "groove": bar(p["groove"], p["grooveEdge"]),
        "gone": bar(p["gone"], p["spanEdge"]),
        "clip-span": span(p["span"], p["spanEdge"]),
        "clip-span-selected": span(p["spanSelected"], p["spanSelectedEdge"]),
        # The start tag lies left of the clip and the end tag right of it: the flat side of each
        # touches the clip, the rounded side is the grip.
        "clip-start": tag("M7.5 0.5 H4 Q0.5 0.5 0.5 4 V20 Q0.5 23.5 4 23.5 H7.5 Z", 4),
        "clip-end": tag("M0.5 0.5 H4 Q7.5 0.5 7.5 4 V20 Q7.5 23.5 4 23.5 H0.5 Z", 4),
        "thumb": knob(p["thumb"], p["thumbEdge"], p["thumbDot"], True),
        "thumb-disabled": knob(p["thumbOff"], p["thumbOffEdge"], None, False),
    }


# --- the picture under the pointer while a row is dragged -------------------------------------
# The pointer holds the picture by its top-left corner, so the card starts a little below and
# right of it.

DRAG_SIZE = (132, 42)


def drag_row(p):
    return (
        f'<rect x="10.5" y="10.5" width="118" height="28" rx="5" ry="5" fill="{p["selection"]}" '
        f'fill-opacity="0.92" stroke="{p["accent"]}" stroke-width="1"/>\n'
        + stroke("M19 20.5 L22 17.5 L25 20.5 M19 28.5 L22 31.5 L25 28.5", p["icon"], 1.5)
        + f'<rect x="32" y="17" width="22" height="14" rx="2" fill="{p["video"]}"/>\n'
        + f'<rect x="60" y="18" width="42" height="4" rx="2" fill="{p["icon"]}" opacity="0.75"/>\n'
        + f'<rect x="60" y="26" width="60" height="4" rx="2" fill="{p["spanSelected"]}"/>\n'
    )


# --- style sheets -----------------------------------------------------------------------------

SHEET = """\
/* The clip editor demo's {theme} look. Written by make_theme.py; edit that file instead.
 *
 * The library's widgets carry no pictures of their own: they are reached here by class and
 * object name. The timeline and the list take their pictures from string properties, read as
 * plain pixmaps; applyClipEditStyle() switches those to their "@2x" twins on high-density
 * screens. Icons are read through QIcon and need no twins. */

/* ---- window and frames ---------------------------------------------------------------- */

ZuClipDialog {{
    background: {window};
}}
QSplitter#splitter::handle {{
    background: {window};
}}
QFrame#clip_x_frame, QFrame#clip_info_frame, QFrame#clip_bottom_frame {{
    background: transparent;
    border: none;
}}
QToolTip {{
    color: {tooltipText};
    background: {tooltip};
    border: 1px solid {tooltip};
    border-radius: 3px;
    padding: 3px 6px;
}}

/* ---- player ----------------------------------------------------------------------------- */

ZuMediaPreviewWidget {{
    background: {panel};
    border: 1px solid {border};
    border-radius: 6px;
}}
QFrame#clip_player_viewport {{
    background: {video};
    border: none;
    border-top-left-radius: 5px;
    border-top-right-radius: 5px;
}}
#vc_clip_player {{
    background: {video};
}}
#zu_media_control_bar {{
    background: transparent;
    min-height: 36px;
}}
QLabel#zu_media_time {{
    padding: 0 4px;
}}
QLabel#zu_media_info {{
    color: {muted};
}}

/* Timeline: 30 px high; the thumb is centred on the groove and the tags reach above and below
 * it. The margin keeps a tag or the thumb at either end of the range inside the widget. */
ZuSliderBar#clip_slider {{
    background: {panel};
    border: none;
    min-height: 30px;
    max-height: 30px;
    qproperty-horiMargin: 12;
    qproperty-foreTop: 12;
    qproperty-goneTop: 12;
    qproperty-clipForeTop: 10;
    qproperty-clipTagTop: 3;
    qproperty-thumbTop: 6;
    qproperty-isThumbCenter: false;
    qproperty-fore: ":/clipedit/images/{theme}/timeline/groove.svg";
    qproperty-gone: ":/clipedit/images/{theme}/timeline/gone.svg";
    qproperty-clipFore: ":/clipedit/images/{theme}/timeline/clip-span.svg";
    qproperty-clipForeSelected: ":/clipedit/images/{theme}/timeline/clip-span-selected.svg";
    qproperty-clipStart: ":/clipedit/images/{theme}/timeline/clip-start.svg";
    qproperty-clipEnd: ":/clipedit/images/{theme}/timeline/clip-end.svg";
    qproperty-thumb: ":/clipedit/images/{theme}/timeline/thumb.svg";
    qproperty-disableThumb: ":/clipedit/images/{theme}/timeline/thumb-disabled.svg";
    /* Keyframe ticks along the top, every segment's span in a band along the bottom. */
    qproperty-keyframeColor: {muted};
    qproperty-keyframeTop: 0;
    qproperty-keyframeHeight: 3;
    qproperty-segmentSpanColor: {span};
    qproperty-currentSpanColor: {spanSelected};
    qproperty-segmentSpanTop: 26;
    qproperty-segmentSpanHeight: 4;
}}

/* Transport and clip buttons: flat until hovered. Checkable ones show their state by a tint. */
ZuMediaPreviewWidget QToolButton {{
    background: transparent;
    border: 1px solid transparent;
    border-radius: 4px;
    padding: 1px;
    min-width: 18px;
    max-width: 18px;
    min-height: 18px;
    max-height: 18px;
    qproperty-iconSize: 18px 18px;
}}
ZuMediaPreviewWidget QToolButton:hover {{
    background: {hover};
    border-color: {border};
}}
ZuMediaPreviewWidget QToolButton:pressed {{
    background: {pressed};
}}
ZuMediaPreviewWidget QToolButton:checked {{
    background: {accentSoft};
    border-color: {accent};
}}
QToolButton#zu_media_play {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/play.svg); }}
QToolButton#zu_media_pause {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/pause.svg); }}
QToolButton#zu_media_stop {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/stop.svg); }}
QToolButton#zu_media_mute {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/mute.svg); }}
/* The volume menu's half of the button: left to the style it is drawn as a black box. */
QToolButton#zu_media_mute {{
    padding-right: 10px;
}}
QToolButton#zu_media_mute::menu-button {{
    subcontrol-origin: border;
    subcontrol-position: right center;
    width: 10px;
    border: none;
    background: transparent;
}}
QToolButton#zu_media_mute::menu-arrow {{
    image: url(:/clipedit/images/{theme}/icons/arrow-down.svg);
    width: 8px;
    height: 8px;
}}
QToolButton#zu_media_mute::menu-arrow:disabled {{
    image: url(:/clipedit/images/{theme}/icons/arrow-down-disabled.svg);
}}
QToolButton#zu_media_remaining_time {{
    qproperty-icon: url(:/clipedit/images/{theme}/icons/remaining-time.svg);
}}
QToolButton#zu_media_fit {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/fit.svg); }}
QToolButton#clip_play_all_segments {{
    qproperty-icon: url(:/clipedit/images/{theme}/icons/play-all.svg);
}}
QToolButton#clip_prev_mark {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/prev-mark.svg); }}
QToolButton#clip_next_mark {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/next-mark.svg); }}
QToolButton#clip_start_point {{
    qproperty-icon: url(:/clipedit/images/{theme}/icons/start-point.svg);
}}
QToolButton#clip_end_point {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/end-point.svg); }}
QToolButton#clip_prev_frame {{
    qproperty-icon: url(:/clipedit/images/{theme}/icons/prev-frame.svg);
}}
QToolButton#clip_next_frame {{
    qproperty-icon: url(:/clipedit/images/{theme}/icons/next-frame.svg);
}}
QToolButton#clip_prev_keyframe {{
    qproperty-icon: url(:/clipedit/images/{theme}/icons/prev-keyframe.svg);
}}
QToolButton#clip_next_keyframe {{
    qproperty-icon: url(:/clipedit/images/{theme}/icons/next-keyframe.svg);
}}
QToolButton#clip_add_clip {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/new-clip.svg); }}
QToolButton#clip_video_split {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/split.svg); }}

/* ---- information row and list buttons ---------------------------------------------------- */

QToolButton#clip_show_clip,
QPushButton#clip_new_clip, QPushButton#clip_segment_delete,
QPushButton#clip_moveup, QPushButton#clip_movedown {{
    background: transparent;
    border: 1px solid transparent;
    border-radius: 4px;
    padding: 3px;
    min-width: 22px;
    max-width: 22px;
    min-height: 22px;
    max-height: 22px;
    qproperty-iconSize: 18px 18px;
}}
QToolButton#clip_show_clip:hover,
QPushButton#clip_new_clip:hover, QPushButton#clip_segment_delete:hover,
QPushButton#clip_moveup:hover, QPushButton#clip_movedown:hover {{
    background: {hover};
    border-color: {border};
}}
QToolButton#clip_show_clip:pressed,
QPushButton#clip_new_clip:pressed, QPushButton#clip_segment_delete:pressed,
QPushButton#clip_moveup:pressed, QPushButton#clip_movedown:pressed {{
    background: {pressed};
}}
QToolButton#clip_show_clip:checked {{
    background: {accentSoft};
    border-color: {accent};
}}
QToolButton#clip_show_clip {{
    qproperty-icon: url(:/clipedit/images/{theme}/icons/segment-list.svg);
}}
QPushButton#clip_new_clip {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/new-clip.svg); }}
QPushButton#clip_segment_delete {{
    qproperty-icon: url(:/clipedit/images/{theme}/icons/delete.svg);
}}
QPushButton#clip_moveup {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/move-up.svg); }}
QPushButton#clip_movedown {{ qproperty-icon: url(:/clipedit/images/{theme}/icons/move-down.svg); }}

QLabel#label_info_start, QLabel#label_info_end, QLabel#clip_lb_start, QLabel#clip_lb_end {{
    color: {muted};
    padding-left: 4px;
}}
QLabel#labelClip, QLabel#labelDuration {{
    color: {muted};
    padding: 0 6px;
}}

/* ---- time editors ------------------------------------------------------------------------ */

ZuClipTimeEdit {{
    color: {text};
    background: {panel};
    selection-color: {accentText};
    selection-background-color: {accent};
    border: 1px solid {borderStrong};
    border-radius: 4px;
    padding: 1px 1px 1px 3px;
    min-height: 20px;
}}
ZuClipTimeEdit:focus {{
    border-color: {accent};
}}
ZuClipTimeEdit:disabled {{
    color: {faint};
    background: {panelAlt};
    border-color: {border};
}}
ZuClipTimeEdit::up-button, ZuClipTimeEdit::down-button {{
    subcontrol-origin: border;
    width: 12px;
    border: none;
    border-left: 1px solid {border};
    background: transparent;
}}
ZuClipTimeEdit::up-button {{
    subcontrol-position: top right;
    border-top-right-radius: 4px;
}}
ZuClipTimeEdit::down-button {{
    subcontrol-position: bottom right;
    border-bottom-right-radius: 4px;
}}
ZuClipTimeEdit::up-button:hover, ZuClipTimeEdit::down-button:hover {{
    background: {hover};
}}
ZuClipTimeEdit::up-button:pressed, ZuClipTimeEdit::down-button:pressed {{
    background: {pressed};
}}
ZuClipTimeEdit::up-arrow {{
    image: url(:/clipedit/images/{theme}/icons/arrow-up.svg);
    width: 10px;
    height: 10px;
}}
ZuClipTimeEdit::down-arrow {{
    image: url(:/clipedit/images/{theme}/icons/arrow-down.svg);
    width: 10px;
    height: 10px;
}}
ZuClipTimeEdit::up-arrow:disabled, ZuClipTimeEdit::up-arrow:off {{
    image: url(:/clipedit/images/{theme}/icons/arrow-up-disabled.svg);
}}
ZuClipTimeEdit::down-arrow:disabled, ZuClipTimeEdit::down-arrow:off {{
    image: url(:/clipedit/images/{theme}/icons/arrow-down-disabled.svg);
}}

/* ---- segment list and rows --------------------------------------------------------------- */

ZuClipSegmentCtrl#clip_segmentctrl {{
    qproperty-dragImage: ":/clipedit/images/{theme}/list/drag-row.svg";
    background: {panel};
    border: 1px solid {border};
    border-radius: 6px;
    padding: 2px;
    outline: none;
}}
/* The view paints each row's card under its transparent row widget, so the current
 * (selected) row shows the accent whatever its widget's state. The gap between cards is a
 * margin of the painting only: list spacing would leave pixels between rows that hit no row,
 * and a drop there would count as a drop below the last one. */
ZuClipSegmentCtrl#clip_segmentctrl::item {{
    margin: 1px 0;
    color: {text};
    background: {panelAlt};
    border: 1px solid {border};
    border-radius: 5px;
}}
ZuClipSegmentCtrl#clip_segmentctrl::item:selected {{
    background: {selection};
    border-color: {accent};
}}
ZuClipSegmentWidget {{
    background: transparent;
    border: none;
}}
ZuClipSegmentWidget QLabel {{
    background: transparent;
}}
QLabel#clip_seg_name {{
    font-weight: 600;
}}
QLabel#clip_lb_duration {{
    color: {muted};
}}
QLabel#clip_seg_overlap {{
    color: {danger};
}}
/* Rows other than the current one are disabled by the list; they must still read well. */
ZuClipSegmentWidget QLabel:disabled {{
    color: {muted};
}}
ZuClipSegmentWidget QLabel#clip_seg_overlap:disabled {{
    color: {danger};
}}
ZuClipSegmentWidget ZuClipTimeEdit:disabled {{
    color: {muted};
}}
QLabel#clip_segment_thumb {{
    background: {video};
    border: 1px solid {borderStrong};
    border-radius: 3px;
    margin: 4px 4px 4px 4px;
    min-width: 56px;
    max-width: 56px;
    min-height: 32px;
    max-height: 32px;
}}
ZuSliderBar#clip_segment_slider {{
    background: transparent;
    border: none;
    min-height: 16px;
    max-height: 16px;
    qproperty-horiMargin: 6;
    qproperty-foreTop: 5;
    qproperty-goneTop: 5;
    qproperty-clipForeTop: 3;
    qproperty-clipTagTop: 0;
    qproperty-thumbTop: 0;
    qproperty-isThumbCenter: false;
    qproperty-fore: ":/clipedit/images/{theme}/timeline/groove.svg";
    qproperty-gone: ":/clipedit/images/{theme}/timeline/gone.svg";
    qproperty-clipFore: ":/clipedit/images/{theme}/timeline/clip-span.svg";
    qproperty-clipForeSelected: ":/clipedit/images/{theme}/timeline/clip-span-selected.svg";
    qproperty-clipStart: ":/clipedit/images/{theme}/timeline/clip-start.svg";
    qproperty-clipEnd: ":/clipedit/images/{theme}/timeline/clip-end.svg";
    qproperty-thumb: ":/clipedit/images/{theme}/timeline/thumb.svg";
    qproperty-disableThumb: ":/clipedit/images/{theme}/timeline/thumb-disabled.svg";
}}

/* ---- bottom row ------------------------------------------------------------------------- */

QCheckBox#checkboxMerge {{
    color: {text};
    spacing: 6px;
}}
QPushButton#applyButton, QPushButton#closeButton {{
    border-radius: 4px;
    padding: 4px 12px;
    min-width: 52px;
    min-height: 20px;
}}
QPushButton#applyButton {{
    color: {accentText};
    background: {accent};
    border: 1px solid {accentPressed};
}}
QPushButton#applyButton:hover {{
    background: {accentHover};
}}
QPushButton#applyButton:pressed {{
    background: {accentPressed};
}}
QPushButton#applyButton:disabled {{
    color: {faint};
    background: {panelAlt};
    border-color: {border};
}}
QPushButton#closeButton {{
    color: {text};
    background: {panel};
    border: 1px solid {borderStrong};
}}
QPushButton#closeButton:hover {{
    background: {hover};
}}
QPushButton#closeButton:pressed {{
    background: {pressed};
}}
QPushButton#applyButton:focus, QPushButton#closeButton:focus {{
    border-color: {accentPressed};
}}

/* ---- keyboard focus --------------------------------------------------------------------- */

/* Every control a key can reach shows that it has the focus. The timeline, reached by its focus
 * key, frames itself in the palette's highlight. */
QToolButton#clip_show_clip:focus,
QPushButton#clip_new_clip:focus, QPushButton#clip_segment_delete:focus,
QPushButton#clip_moveup:focus, QPushButton#clip_movedown:focus {{
    border-color: {text};
}}
QCheckBox#checkboxMerge:focus {{
    color: {accent};
}}
ZuClipSegmentCtrl#clip_segmentctrl:focus {{
    border: 1px solid {accent};
}}
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    written = []
    for theme, p in PALETTES.items():
        for name, body in icons(p).items():
            size = (12, 12) if name in ARROWS else (20, 20)
            rel = f"images/{theme}/icons/{name}.svg"
            write(os.path.join(HERE, rel), svg(*size, body))
            written.append(rel)
        for name, body in dialog_icons(p).items():
            rel = f"images/{theme}/icons/{name}.svg"
            write(os.path.join(HERE, rel), svg(32, 32, body))
            written.append(rel)
        for name, body in timeline(p).items():
            w, h = TIMELINE_SIZES[name]
            for suffix, scale in (("", 1), ("@2x", 2)):
                rel = f"images/{theme}/timeline/{name}{suffix}.svg"
                write(os.path.join(HERE, rel), svg(w, h, body, scale))
                written.append(rel)
        for suffix, scale in (("", 1), ("@2x", 2)):
            rel = f"images/{theme}/list/drag-row{suffix}.svg"
            write(os.path.join(HERE, rel), svg(*DRAG_SIZE, drag_row(p), scale))
            written.append(rel)
        rel = f"style/{theme}.qss"
        write(os.path.join(HERE, rel), SHEET.format(theme=theme, **p))
        written.append(rel)

    qrc = os.path.join(HERE, "clipedit.qrc")
    kept = []
    if os.path.exists(qrc):
        with open(qrc, encoding="utf-8") as f:
            for entry in re.findall(r"<file>([^<]+)</file>", f.read()):
                if not entry.startswith(("images/", "style/")):
                    kept.append(entry)
    lines = ['<!DOCTYPE RCC><RCC version="1.0">', '<qresource prefix="/clipedit">']
    lines += [f"    <file>{entry}</file>" for entry in kept + sorted(written)]
    lines += ["</qresource>", "</RCC>", ""]
    write(qrc, "\n".join(lines))


if __name__ == "__main__":
    main()
