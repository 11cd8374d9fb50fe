"""epd-web in a real browser: headless Chromium, driven by Selenium, signs in, previews and shows a
photo and a message, and the emulated panel's pictures are checked against epd-show's for the same
input. Skips where Chromium, its driver or Selenium is not installed.

Run by CTest with EPD_WEB_PATH and EPD_SHOW_PATH set to the programs."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "support"))
from web_program import running_epd_web  # noqa: E402

selenium = pytest.importorskip("selenium", reason="python3-selenium is not installed")
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
pytestmark = pytest.mark.skipif(CHROMIUM is None or DRIVER is None,
                                reason="chromium and chromium-driver are not installed (dev/scripts/setup tests)")


def write_png(path, width, height, pixel):
    """An 8-bit RGB PNG of pixel(x, y) -> (r, g, b)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
                     chunk(b"IEND", b""))


def scene(x, y):
    if (x - 40) ** 2 + (y - 25) ** 2 < 300:
        return (230, 20, 20)
    return (x * 2 % 256, y * 3 % 256, 60)


@pytest.fixture
def folder():
    with tempfile.TemporaryDirectory(prefix="epd-web-browser-") as path:
        yield Path(path)


@pytest.fixture
def server(folder):
    """epd-web on 127.0.0.1, a free port, the emulated panel's pictures in folder/web-sim."""
    env = dict(os.environ, EPD_SIM_OUT=str(folder / "web-sim"))
    with running_epd_web(os.environ["EPD_WEB_PATH"], folder, env) as server:
        yield server


@pytest.fixture
def browser(folder):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + str(folder / "profile")):
        options.add_argument(flag)
    # Chromium's sandbox cannot start as root; anyone else keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(executable_path=DRIVER), options=options)
    driver.set_page_load_timeout(30)
    yield driver
    driver.quit()


def shown_by_epd_show(folder, name, arguments):
    """The emulated panel's picture after epd-show with the arguments."""
    sim = folder / name
    subprocess.run([os.environ["EPD_SHOW_PATH"], *arguments], check=True, env=dict(os.environ, EPD_SIM_OUT=str(sim)))
    return (sim / "01-full.png").read_bytes()


def wait_for_text(driver, element_id, text):
    WebDriverWait(driver, 30).until(lambda d: text in d.find_element(By.ID, element_id).text)


def preview_loaded(driver, element_id):
    return driver.execute_script(
        "const i = document.getElementById(arguments[0]); return !i.hidden && i.complete && i.naturalWidth;",
        element_id)


def beside(driver, control_id, note_id):
    """Whether the note is shown within a few lines below its control, not elsewhere on the page."""
    control = driver.find_element(By.ID, control_id).rect
    note = driver.find_element(By.ID, note_id).rect
    return 0 <= note["y"] - (control["y"] + control["height"]) < 120


def preview_then_show(driver, kind, shown):
    """Previews the form's input, checks that the preview showed nothing, then shows it."""
    driver.find_element(By.ID, kind + "-preview").click()
    # Show comes back once this preview has come: an earlier preview's picture may still be there.
    WebDriverWait(driver, 30).until(lambda d: show_enabled(d, kind))
    WebDriverWait(driver, 30).until(lambda d: preview_loaded(d, kind + "-result") == 250)
    assert not shown.exists()
    driver.find_element(By.ID, kind + "-show").click()
    wait_for_text(driver, kind + "-note", "Shown on the panel.")
    assert beside(driver, kind + "-show", kind + "-note")
    return shown.read_bytes()


def show_enabled(driver, kind):
    return driver.find_element(By.ID, kind + "-show").is_enabled()


def test_signs_in_previews_and_shows_a_photo_and_a_message(folder, server, browser):
    address, token = server
    photo = folder / "photo.png"
    write_png(photo, 120, 70, scene)
    sim = folder / "web-sim"

    browser.get(address)
    WebDriverWait(browser, 30).until(lambda d: d.find_element(By.ID, "token").is_displayed())
    browser.find_element(By.ID, "token").send_keys(token)
    browser.find_element(By.ID, "signin-button").click()
    wait_for_text(browser, "panel-note", "Signed in.")
    wait_for_text(browser, "state", "Idle.")

    # The photo: its preview is the server's, and shows nothing. A change after it greys Show out
    # until the change is previewed, and Show then shows what was previewed last.
    browser.find_element(By.ID, "photo").send_keys(str(photo))
    browser.find_element(By.CSS_SELECTOR, "#photo-fit option[value=cover]").click()
    contrast = browser.find_element(By.ID, "photo-contrast")
    contrast.clear()
    contrast.send_keys("30")
    browser.find_element(By.ID, "photo-preview").click()
    WebDriverWait(browser, 30).until(lambda d: show_enabled(d, "photo"))
    browser.find_element(By.CSS_SELECTOR, "#photo-dither option[value=ordered]").click()
    assert not show_enabled(browser, "photo")
    wait_for_text(browser, "photo-note", "press Preview again")
    assert preview_then_show(browser, "photo", sim / "01-full.png") == shown_by_epd_show(
        folder, "show-photo", [str(photo), "--fit", "cover", "--contrast", "30", "--dither", "ordered"])

    # The message, set as epd-show --text sets it.
    browser.find_element(By.ID, "title").send_keys("Gone out")
    browser.find_element(By.ID, "text").send_keys("Back at six")
    browser.find_element(By.CSS_SELECTOR, "#color option[value=red]").click()
    assert preview_then_show(browser, "text", sim / "02-full.png") == shown_by_epd_show(
        folder, "show-text", ["--text", "Back at six", "--title", "Gone out", "--color", "red"])
    # Shown twice, it is refreshed once.
    browser.find_element(By.ID, "text-show").click()
    wait_for_text(browser, "text-note", "The panel shows this already")

    # The page's picture of the panel follows it, and the photo is an earlier screen to show again.
    WebDriverWait(browser, 30).until(lambda d: "screen=2" in d.find_element(By.ID, "screen").get_attribute("src"))
    again = WebDriverWait(browser, 30).until(
        lambda d: d.find_element(By.CSS_SELECTOR, "#history button[data-screen='1']"))
    again.click()
    wait_for_text(browser, "history-note", "Shown on the panel.")
    assert (sim / "03-full.png").read_bytes() == (sim / "01-full.png").read_bytes()
    assert not (sim / "04-full.png").exists()


def test_the_link_with_the_token_signs_in_and_leaves_the_address(server, browser):
    address, token = server
    browser.get(address + "#token=" + token)
    wait_for_text(browser, "panel-note", "Signed in.")
    assert browser.execute_script("return window.location.href") == address
    assert not browser.find_element(By.ID, "signin").is_displayed()
    # The session outlasts the page: a new load is signed in at once.
    browser.get(address)
    wait_for_text(browser, "state", "Idle.")
    assert not browser.find_element(By.ID, "signin").is_displayed()
    # Every control is a touch target of 44 px at least.
    heights = browser.execute_script(
        "return [...document.querySelectorAll('button, select, input, textarea')]"
        ".filter((e) => e.offsetParent).map((e) => [e.id, e.getBoundingClientRect().height]);")
    assert heights and all(height >= 44 for _, height in heights), heights
    # A portrait preview stands upright: taller than wide on the page.
    browser.find_element(By.ID, "text").send_keys("Up")
    browser.find_element(By.CSS_SELECTOR, "#text-orientation option[value=portrait]").click()
    browser.find_element(By.ID, "text-preview").click()
    WebDriverWait(browser, 30).until(lambda d: preview_loaded(d, "text-result") == 250)
    box = browser.execute_script("return document.getElementById('text-result').getBoundingClientRect().toJSON();")
    assert box["height"] > 1.5 * box["width"], box


def test_signed_out_the_page_is_the_sign_in_and_says_each_refusal_beside_it(folder, server, browser):
    address, token = server
    browser.get(address)
    browser.find_element(By.ID, "token").send_keys("0" * 32)
    browser.find_element(By.ID, "signin-button").click()
    wait_for_text(browser, "signin-note", "the token is wrong")
    assert beside(browser, "signin-button", "signin-note")
    assert "--show-token" in browser.find_element(By.ID, "signin").text
    shown = [e.get_attribute("id") or e.tag_name for e in browser.find_elements(By.CSS_SELECTOR, "section, img")
             if e.is_displayed()]
    assert shown == ["signin"]

    # A session that ends while the page is open: the next action says so, and the sign-in returns.
    browser.find_element(By.ID, "token").clear()
    browser.find_element(By.ID, "token").send_keys(token)
    browser.find_element(By.ID, "signin-button").click()
    wait_for_text(browser, "panel-note", "Signed in.")
    browser.delete_all_cookies()
    browser.find_element(By.ID, "clear").click()
    wait_for_text(browser, "signin-note", "You are signed out")
    assert browser.find_element(By.ID, "signin").is_displayed()
    assert not browser.find_element(By.ID, "panel").is_displayed()


def test_a_screen_document_is_previewed_shown_and_its_refusal_said_beside_it(folder, server, browser):
    address, token = server
    browser.get(address)
    WebDriverWait(browser, 30).until(lambda d: d.find_element(By.ID, "token").is_displayed())
    browser.find_element(By.ID, "token").send_keys(token)
    browser.find_element(By.ID, "signin-button").click()
    wait_for_text(browser, "panel-note", "Signed in.")
    document = browser.find_element(By.ID, "screen-document")
    document.clear()
    document.send_keys('{"elements": [{"type": "circle", "x": 10, "y": 10}]}')
    browser.find_element(By.ID, "screen-preview").click()
    wait_for_text(browser, "screen-note", "/elements/0/radius: missing")
    assert beside(browser, "screen-preview", "screen-note") or beside(browser, "screen-show", "screen-note")
    screen = (folder / "screen.json")
    screen.write_text('{"orientation": "portrait", "elements": [{"type": "text", "x": "50%", "y": 100,'
                      ' "anchor": "center", "text": "Tea at four", "size": 18, "color": "red"}]}')
    document.clear()
    document.send_keys(screen.read_text())
    assert preview_then_show(browser, "screen", folder / "web-sim" / "01-full.png") == shown_by_epd_show(
        folder, "show-screen", ["--screen", str(screen)])
    wait_for_text(browser, "state", "Idle.")
