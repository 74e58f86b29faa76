"""The picture of the program in a browser tab for the README: python3 tab_picture.py
WEB_BUILD OUT.png

Serves the page's folder as scripts/web.sh serve does, opens it in Debian's chromium
(headless, a 1200x800 window), makes the typical request with real key events (the
default objective, the point, E and h as offered, the maximum) and writes what the tab
shows: the table in the viewer, the picture at the page's scale with the line of keys
under it.
"""

import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test  # noqa: E402
import cdp  # noqa: E402
import serve  # noqa: E402


class WideTab(browser_test.Tab):
    WIDTH, HEIGHT = 1200, 800


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    web, out = sys.argv[1], sys.argv[2]
    server, url = serve.serve_in_background(web)
    browser = cdp.Browser()
    try:
        tab = WideTab(browser, url)
        steps = [s for s in browser_test.TYPICAL if s[0] != "shot"]
        tab.run(steps[: steps.index(("key", "Esc"))], {})  # up to the table in the viewer
        tab.move(330, 200)
        shot = tab.page.send("Page.captureScreenshot", {"format": "png"})
        with open(out, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    finally:
        browser.close()
        server.shutdown()
        server.server_close()


if __name__ == "__main__":
    main()
