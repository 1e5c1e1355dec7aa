#!/usr/bin/env python3
"""A preview of the skin: the main window's three pages and the message box, composed from the
skin images at the windows' layout positions with their texts, over a desktop-like backdrop.
It shows the artwork as the windows place it, not the program's own drawing.

usage: skin-mockup.py SKIN_DIR OUT.png
"""

import os
import subprocess
import sys
import tempfile

FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
CENTRE_V, CENTRE_H = 0x0001, 0x0010
BACKDROP = "gradient:#8fa3c7-#d8c7d9"


class Mockup:
    def __init__(self, skin, work):
        self.skin = skin
        self.work = work
        self.count = 0

    def scratch(self, stem):
        self.count += 1
        return os.path.join(self.work, "%s%d.png" % (stem, self.count))

    def image(self, image_id):
        return os.path.join(self.skin, "%d.png" % image_id)

    def frame(self, image_id, frame_width, index, width=None, height=None):
        """What a control of width x height draws from a strip: the frame's first columns, the
        whole image height stretched to the control's."""
        source = self.image(image_id)
        full_height = size(source)[1]
        out = self.scratch("frame")
        args = [source, "-crop", "%dx%d+%d+0" % (width or frame_width, full_height, index * frame_width), "+repage"]
        if height and height != full_height:
            args += ["-resize", "%dx%d!" % (width or frame_width, height)]
        convert(*args, out)
        return out

    def text(self, text, px, colour, wrap=None):
        out = self.scratch("text")
        args = ["-background", "none", "-fill", colour, "-font", FONT, "-pointsize", str(px)]
        if wrap:
            args += ["-size", "%dx%d" % wrap, "caption:" + text]
        else:
            args += ["label:" + text]
        convert(*args, out)
        return out

    def progress_fill(self, width):
        out = self.scratch("fill")
        convert("-size", "%dx6" % width, "gradient:#CC0000-#F24A4A", "-rotate", "0",
                "(", "-size", "%dx6" % width, "xc:black", "-fill", "white", "-draw",
                "roundrectangle 0,0 %d,5 3,3" % (width - 1), ")",
                "-alpha", "off", "-compose", "copy_opacity", "-composite", out)
        return out


class Canvas:
    def __init__(self, mockup, width, height, origin):
        self.m = mockup
        self.backdrop = mockup.scratch("desk")
        convert("-size", "%dx%d" % (width, height), "xc:none", self.backdrop)
        self.ox, self.oy = origin
        self.ops = []

    def put(self, file_name, x, y):
        self.ops += [file_name, "-geometry", "+%d+%d" % (self.ox + x, self.oy + y), "-composite"]

    def label(self, text, px, colour, rect, fmt, wrap=False):
        x, y, w, h = rect
        file_name = self.m.text(text, px, colour, (w, h) if wrap else None)
        tw, th = size(file_name)
        self.put(file_name, x + (w - tw) // 2 if fmt & CENTRE_H else x, y + (h - th) // 2 if fmt & CENTRE_V else y)

    def save(self):
        out = self.m.scratch("canvas")
        convert(self.backdrop, *self.ops, out)
        return out


def main_window(m, page, hover=False, percent=57):
    c = Canvas(m, 510, 530, (30, 20))
    c.put(m.image(305), 0, 0)
    button = 1 if hover else 0
    if page == "start":
        c.put(m.image(268), 166, 141)
        c.put(m.frame(237, 158, button, 157), 141, 333)
        c.label("立即卸载", 22, "white", (141, 333, 157, 45), CENTRE_V | CENTRE_H)
        c.put(m.frame(262, 16, 4 + button), 47, 433)
        c.label("保留壁纸数据", 12, "white", (47 + 16 + 5, 433, 99, 16), CENTRE_V)
    elif page == "progress":
        c.put(m.frame(263, 154, 12), 144, 120)
        c.put(m.image(247), 50, 358)
        c.put(m.progress_fill(int(308 * percent / 100)), 50, 358)
        c.label("%d%%" % percent, 14, "white", (370, 351, 50, 22), 0)
        c.label("正在卸载.. ", 14, "white", (50, 379, 250, 20), 0)
    else:
        c.put(m.image(266), 172, 130)
        c.label("期待下次再会~", 16, "white", (177, 301, 150, 22), 0)
        c.put(m.frame(237, 158, button, 157), 151, 354)
        c.label("卸载完成", 22, "white", (151, 354, 157, 45), CENTRE_V | CENTRE_H)
    c.put(m.frame(302, 21, button), 338, 36)
    c.put(m.frame(301, 21, button), 378, 36)
    return c.save()


def message_box(m, box_type, text, hover_left=False):
    c = Canvas(m, 680, 223, (150, 10))
    c.put(m.image(244), 0, 0)
    c.label(text, 18, "white", (95, 42, 254, 50), 0, wrap=True)
    right, left = {0: ("确定", None), 1: ("取消", "确定"), 4: ("是", "否")}[box_type]
    c.put(m.frame(237, 158, 0, 118, 33), 225, 126)
    c.label(right, 14, "white", (225, 126, 118, 33), CENTRE_V | CENTRE_H)
    if left:
        c.put(m.frame(241, 119, 1 if hover_left else 0, 118), 38, 126)
        c.label(left, 14, "#AAAAAA", (38, 126, 118, 33), CENTRE_V | CENTRE_H)
    return c.save()


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def size(file_name):
    result = subprocess.run(["identify", "-format", "%w %h", file_name], check=True, capture_output=True, text=True)
    return tuple(int(v) for v in result.stdout.split())


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    skin, out = argv[1], argv[2]
    with tempfile.TemporaryDirectory() as work:
        m = Mockup(skin, work)
        pages = [main_window(m, "start"), main_window(m, "progress"), main_window(m, "done"),
                 main_window(m, "start", hover=True)]
        damaged = "卸载程序已被破坏，请重新下载安装后再进行卸载"
        running = "安装或卸载程序已经在运行,点击“确定”退出"
        boxes = [message_box(m, 4, damaged), message_box(m, 1, running, hover_left=True),
                 message_box(m, 0, "7z.dll文件破坏，请重新下载安装后进行卸载")]
        sheet = m.scratch("sheet")
        convert("(", *pages, "-background", "none", "+append", ")",
                "(", *boxes, "-background", "none", "+append", ")", "-background", "none", "-append", sheet)
        width, height = size(sheet)
        convert("-size", "%dx%d" % (width, height + 20), BACKDROP, sheet, "-composite", "-strip", out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
