"""Tests of the Python module velmora.

Every case class owns a temporary folder holding a sample extract (written by sampleextract) and
the central SQLite database made from it (by extractcentral). The module's answers are compared
with zelbtool's answers to the same questions on the same files, and the geodesy functions with
closed forms. Run by CTest (python/tests/CMakeLists.txt), which sets the paths below.
"""

import fcntl
import json
import locale
import math
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings

# As the front ends do: a French desktop's locale for the whole process, the library included.
locale.setlocale(locale.LC_ALL, "")
if os.environ.get("LC_ALL", "").startswith("fr_FR"):
    # A locale that is not generated would silently stay "C" and prove nothing.
    assert locale.localeconv()["decimal_point"] == ",", "fr_FR.UTF-8 did not take effect"

import velmora  # noqa: E402  (after the locale, as a program would import it)

ZELBTOOL = os.environ["VELMORA_TEST_ZELBTOOL"]
SAMPLEEXTRACT = os.environ["VELMORA_TEST_SAMPLEEXTRACT"]
EXTRACTCENTRAL = os.environ["VELMORA_TEST_EXTRACTCENTRAL"]
XBTOOL = os.environ["VELMORA_TEST_XBTOOL"]
SOURCE_DIR = os.environ["VELMORA_TEST_SOURCE_DIR"]

SERVICES = ("fm", "tv", "am")
# 111.12 km per degree of arc: the sphere every distance of ours is measured on.
KM_PER_DEGREE = 111.12


class Fixture:
    """A temporary folder with a sample extract and its central database."""

    def __init__(self, seed=7):
        self.root = tempfile.mkdtemp(prefix="velmora-python-test-")
        # Our own registry file: nothing read from or written to the user's settings.
        os.environ["VELMORA_REGISTRY"] = os.path.join(self.root, "user.reg")
        sample = os.path.join(self.root, "sample")
        run([SAMPLEEXTRACT, "--seed", str(seed), "--fm", "60", "--tv", "20", "--am", "15",
             "--keep-tables", sample])
        self.folder = os.path.join(sample, "tables")
        build_indexes(self.folder)
        self.central = os.path.join(self.root, "central.db")
        run([EXTRACTCENTRAL, self.folder, self.central])

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def zelbtool(self, source, *args, french=False):
        """zelbtool's exit code, standard output and standard error for the source."""
        where = ["--folder", self.folder] if source == "extract" else ["--central", self.central]
        command = [ZELBTOOL] + where + (["--fr"] if french else []) + [str(a) for a in args]
        done = subprocess.run(command, capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
        return done.returncode, done.stdout, done.stderr

    def open(self, source, language="en"):
        # A str for one, a path object for the other: both are taken.
        if source == "extract":
            return velmora.open_extract(self.folder, language=language)
        return velmora.open_central(pathlib.Path(self.central), language=language)


def build_indexes(folder):
    """The production indexes the update builds, from the listing it reads (listmdx.dat)."""
    tags = {}
    with open(os.path.join(SOURCE_DIR, "tools", "listmdx.dat"), encoding="ascii") as listing:
        for line in listing:
            words = line.split()
            if len(words) >= 3 and not words[0].startswith("/"):
                tags.setdefault(words[0], []).extend(["--tag", words[1], words[2]])
    for table, arguments in tags.items():
        run([XBTOOL, "mdx", os.path.join(folder, table + ".DBF")] + arguments)


def run(command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{command} failed: {done.stdout}{done.stderr}")


class FixtureCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fixture = Fixture()

    @classmethod
    def tearDownClass(cls):
        cls.fixture.remove()

    def sources(self):
        return [(name, self.fixture.open(name)) for name in ("extract", "central")]


def station_row_fields():
    """The field names of each service's station row, read from its one description."""
    with open(os.path.join(SOURCE_DIR, "data", "Tstationrow.cpp"), encoding="utf-8") as source:
        text = source.read()
    fields = {}
    for service, function in (("fm", "FmFields"), ("tv", "TvFields"), ("am", "AmFields")):
        body = re.search(r"std::vector<TStationField> " + function + r"\(\) \{(.*?)\n\}", text,
                         re.S).group(1)
        names = re.findall(r'\{"(\w+)",|\b(Latitude|Longitude)\(\)', body)
        fields[service] = [quoted or called for quoted, called in names]
    return fields


def parse_record(text):
    """The labelled lines of a record's file form (the first of each label), texts unquoted."""
    values = {}
    for line in text.splitlines():
        label, _, value = line.strip().partition(": ")
        if label and label not in values:
            value = value.strip()
            if len(value) >= 2 and value[0] == value[-1] == "'":
                value = value[1:-1]
            values[label] = value
    return values


def parse_list(text):
    """zelbtool's list lines: call sign, banner, city, province, channel or frequency, position."""
    rows = []
    for line in text.splitlines():
        city, province, channel, position = line[16:].rsplit("  ", 3)
        rows.append((line[:12].strip(), line[13:15].strip(), city, province, channel, position))
    return rows


def list_line(source, service, row):
    """A row of ours in the form of parse_list."""
    channel = ("%g kHz" % row["Frequency_kHz"]) if service == "am" else "channel %d" % row["Channel"]
    if source == "extract":  # packed DDMMSS.s, west positive, as the extract holds them
        latitude, longitude = row["Latitude"], row["Longitude"]
    else:  # radians, east positive: printed in the extract's form, in whole seconds
        latitude = float(velmora.rad_to_packed_int(row["Latitude"]))
        longitude = -float(velmora.rad_to_packed_int(row["Longitude"]))
    return (row["CallSign"], row["BannerCode"], row["City"], row["ProvinceCode"], channel,
            "%.0f %.0f" % (latitude, longitude))


def degrees_of(source, row):
    """The row's position in degrees, north and east positive."""
    if source == "extract":
        return velmora.sexag_to_deg(row["Latitude"]), -velmora.sexag_to_deg(row["Longitude"])
    return row["Latitude"] * velmora.RAD_TO_DEG, row["Longitude"] * velmora.RAD_TO_DEG


# The row's fields a record takes as they are, under the same name (others are converted: the
# zone, the modulation, the antenna mode, the position; the frequency comes from the channel).
CARRIED = ["CallSign", "BannerCode", "ClassCode", "NetworkCode", "ProvinceCode", "Channel",
           "GroundLevel_mAmsl", "RadCenter_mAmsl", "OverallHeight_mAgl", "BeamTilt_deg",
           "EHaat_mAgl", "LimitsCode", "HorAvgErp_W", "HorPeakErp_W", "VerAvgErp_W",
           "VerPeakErp_W", "VisualAvgErp_W", "VisualPeakErp_W", "AuralAvgErp_W",
           "AuralPeakErp_W", "OffsetPrec", "StatusCodeDay", "StatusCodeNight"]


def points_text(points):
    return "".join("%g %g\n" % point for point in points)


class Records(FixtureCase):
    def test_find_gives_the_record_zelbtool_gives(self):
        compared = 0
        for name, source in self.sources():
            for service in SERVICES:
                for row in source.list_call_sign(service, ""):
                    found = source.find(service, row["CallSign"], row["BannerCode"])
                    self.assertIsNotNone(found, row)
                    code, out, err = self.fixture.zelbtool(
                        name, "find", service, row["CallSign"], row["BannerCode"])
                    self.assertEqual(code, 0, err)
                    record = parse_record(out.decode("cp1252"))
                    self.assertEqual(found["City"], record["Name"])
                    same = [key for key in CARRIED if key in found and key in record]
                    self.assertIn("CallSign", same)
                    for key in same:
                        if isinstance(found[key], str):
                            self.assertEqual(found[key], record[key], (name, key))
                        else:
                            self.assertAlmostEqual(found[key], float(record[key]), places=9,
                                                   msg=(name, key))
                    # The record's position is radians, north and east positive.
                    latitude, longitude = map(float, record["Coord"].split())
                    expected = degrees_of(name, found)
                    # An AM record keeps the extract's whole seconds.
                    delta = 1 / 3600 if (name, service) == ("extract", "am") else 1e-9
                    self.assertAlmostEqual(latitude * velmora.RAD_TO_DEG, expected[0], delta=delta)
                    self.assertAlmostEqual(longitude * velmora.RAD_TO_DEG, expected[1],
                                           delta=delta)
                    compared += 1
        self.assertGreater(compared, 0)

    def test_a_station_not_there_is_none(self):
        for name, source in self.sources():
            for service in SERVICES:
                self.assertIsNone(source.find(service, "NOSUCH", "XY"))
                code, _, err = self.fixture.zelbtool(name, "find", service, "NOSUCH", "XY")
                self.assertEqual(code, 1)
                self.assertIn(b"no station", err)

    def test_record_keys_are_the_station_row_fields(self):
        fields = station_row_fields()
        for service in SERVICES:
            extract = self.fixture.open("extract").list_call_sign(service, "")
            central = self.fixture.open("central").list_call_sign(service, "")
            self.assertTrue(extract and central, service)
            for row in extract + central:
                self.assertEqual(list(row), fields[service])
                for key, value in row.items():
                    self.assertIn(type(value), (str, int, float, type(None)), key)
            # The extract's table has no country; the central one has.
            self.assertTrue(all(row["CountryCode"] is None for row in extract))
            self.assertTrue(all(isinstance(row["CountryCode"], str) for row in central))
            self.assertTrue(all(isinstance(row["CallSign"], str) and row["CallSign"]
                                for row in extract + central))


class Lists(FixtureCase):
    def questions(self, source, service):
        rows = source.list_call_sign(service, "")
        self.assertTrue(rows)
        first, last = rows[0], rows[-1]
        latitude, longitude = degrees_of(self.name, first)
        return [
            ("city", first["City"][:3], lambda p: source.list_city(service, p)),
            ("city", first["City"][:2].lower(), lambda p: source.list_city(service, p)),
            ("city", "", lambda p: source.list_city(service, p)),
            ("city", "QQQQ", lambda p: source.list_city(service, p)),
            ("callsign", last["CallSign"][:2], lambda p: source.list_call_sign(service, p)),
            ("callsign", "", lambda p: source.list_call_sign(service, p)),
            ("channel", first["Channel"], lambda p: source.list_channel(service, p)),
            ("circle", (latitude, longitude, 300.0),
             lambda p: source.list_circle(service, *p)),
        ]

    def test_each_list_family_gives_zelbtool_stations(self):
        for self.name, source in self.sources():
            for service in SERVICES:
                for command, argument, ask in self.questions(source, service):
                    with self.subTest(service=service, command=command, argument=argument):
                        rows = ask(argument)
                        args = list(argument) if isinstance(argument, tuple) else [argument]
                        args = [repr(a) if isinstance(a, float) else a for a in args]
                        code, out, err = self.fixture.zelbtool(self.name, command, service, *args)
                        self.assertEqual(code, 0, err)
                        expected = parse_list(out.decode("utf-8"))
                        ours = [list_line(self.name, service, row) for row in rows]
                        if self.name == "central" and service != "fm" and command in (
                                "callsign", "circle"):
                            # These central lists come in no set order.
                            ours, expected = sorted(ours), sorted(expected)
                        self.assertEqual(ours, expected)
                        if argument not in ("QQQQ",):
                            self.assertTrue(rows)

    def test_every_channel_list(self):
        for name, source in self.sources():
            for service in SERVICES:
                everything = source.list_channel(service)
                keys = sorted((r["CallSign"], r["BannerCode"]) for r in everything)
                all_call_signs = source.list_call_sign(service, "")
                self.assertEqual(keys, sorted((r["CallSign"], r["BannerCode"])
                                              for r in all_call_signs))


class ContoursAndPatterns(FixtureCase):
    def test_contours_are_zelbtool_contours(self):
        for name, source in self.sources():
            compared = 0
            for row in source.list_call_sign("fm", "")[:15]:
                for contour in ("HAAT", "GRDA", "GRDB", "3000", "500"):
                    points = source.contour(row["CallSign"], row["BannerCode"], contour)
                    code, out, _ = self.fixture.zelbtool(
                        name, "contour", row["CallSign"], row["BannerCode"], contour)
                    if points is None:
                        self.assertEqual(code, 1)
                        continue
                    self.assertEqual(code, 0)
                    self.assertTrue(all(isinstance(p, tuple) and len(p) == 2 for p in points))
                    self.assertEqual(points_text(points), out.decode())
                    compared += 1
            self.assertGreater(compared, 0)
            self.assertIsNone(source.contour("NOSUCH", "XY", "HAAT"))

    def test_antenna_patterns_are_zelbtool_patterns(self):
        for name, source in self.sources():
            keys = set()
            for service in ("fm", "tv"):
                for row in source.list_call_sign(service, ""):
                    keys.update(source.pattern_keys(row["CallSign"], row["BannerCode"]))
            self.assertTrue(keys)
            for key in sorted(keys)[:20]:
                points = source.pattern(key)
                self.assertTrue(points, key)
                code, out, err = self.fixture.zelbtool(name, "pattern", key)
                self.assertEqual(code, 0, err)
                self.assertEqual(points_text(points), out.decode())
            missing = max(keys) + 100000
            self.assertIsNone(source.pattern(missing))
            self.assertEqual(self.fixture.zelbtool(name, "pattern", missing)[0], 1)
            self.assertEqual(source.pattern_keys("NOSUCH", "XY"), [])


class CodeLists(FixtureCase):
    """Both readers give the same code lists (the central database is made from the extract)."""

    def lists(self, source, language):
        lists = {}
        for family in ("banner", "class", "network"):
            for service in SERVICES:
                lists[family, service] = source.codes(family, service, language=language)
        lists["country"] = source.codes("country", language=language)
        for code, _ in lists["country"]:
            lists["province", code] = source.codes("province", country=code, language=language)
        return lists

    def test_both_readers_and_both_languages(self):
        extract, central = self.fixture.open("extract"), self.fixture.open("central")
        english = self.lists(extract, "en")
        french = self.lists(extract, "fr")
        self.assertTrue(english["country"])
        self.assertTrue(any(english[key] for key in english if key[0] == "province"))
        for key in english:
            with self.subTest(key=key):
                self.assertEqual(sorted(english[key]), sorted(self.lists(central, "en")[key]))
                self.assertEqual(sorted(french[key]), sorted(self.lists(central, "fr")[key]))
                self.assertEqual([c for c, _ in english[key]], [c for c, _ in french[key]])
        # The languages differ somewhere, and the source's language is the default.
        self.assertNotEqual(english, french)
        extract.language = "fr"
        self.assertEqual(extract.language, "fr")
        self.assertEqual(extract.codes("country"), french["country"])
        extract.language = "en"
        self.assertEqual(extract.codes("country"), english["country"])

    def test_wrong_family_or_service(self):
        source = self.fixture.open("extract")
        for args in (("banner",), ("colour", "fm"), ("banner", "xx"), ("province",)):
            with self.assertRaises(ValueError):
                source.codes(*args)
        with self.assertRaises(ValueError):
            source.language = "de"


class Geodesy(unittest.TestCase):
    def test_distances_and_bearings_against_closed_forms(self):
        # Along a meridian and along the equator the distance is R times the angle.
        for lat1, lon1, lat2, lon2, degrees in [
            (45.0, -75.0, 46.5, -75.0, 1.5),
            (-10.0, 20.0, 30.0, 20.0, 40.0),
            (0.0, 10.0, 0.0, 13.0, 3.0),
            (0.0, 0.0, 90.0, 0.0, 90.0),
            (0.0, 0.0, 0.0, 180.0, 180.0),
        ]:
            with self.subTest(lat1=lat1, lon1=lon1, lat2=lat2, lon2=lon2):
                self.assertAlmostEqual(velmora.gc_dist(lat1, lon1, lat2, lon2),
                                       degrees * KM_PER_DEGREE, places=6)
        self.assertAlmostEqual(velmora.gc_bear(45, -75, 46, -75), 0, places=9)
        self.assertAlmostEqual(velmora.gc_bear(46, -75, 45, -75), 180, places=9)
        self.assertAlmostEqual(velmora.gc_bear(0, 0, 0, 1), 90, places=9)
        self.assertAlmostEqual(velmora.gc_bear(0, 1, 0, 0), 270, places=9)
        latitude, longitude = velmora.gc_coord(45, -75, 2 * KM_PER_DEGREE, 0)
        self.assertAlmostEqual(latitude, 47, places=9)
        self.assertAlmostEqual(longitude, -75, places=9)
        latitude, longitude = velmora.gc_coord(0, 30, 5 * KM_PER_DEGREE, 90)
        self.assertAlmostEqual(latitude, 0, places=9)
        self.assertAlmostEqual(longitude, 35, places=9)

    def test_distance_against_the_haversine_formula(self):
        radius = KM_PER_DEGREE * 180 / math.pi
        for lat1, lon1, lat2, lon2 in [(45.5, -73.6, 49.3, -123.1), (-33.9, 151.2, 51.5, -0.1),
                                      (60, 170, 61, -170)]:
            p1, p2 = math.radians(lat1), math.radians(lat2)
            a = (math.sin((p2 - p1) / 2) ** 2 +
                 math.cos(p1) * math.cos(p2) * math.sin(math.radians(lon2 - lon1) / 2) ** 2)
            expected = 2 * radius * math.asin(math.sqrt(a))
            self.assertAlmostEqual(velmora.gc_dist(lat1, lon1, lat2, lon2), expected, places=6)
            # Travelling that far at the initial bearing arrives at the second point.
            arrived = velmora.gc_coord(lat1, lon1, expected, velmora.gc_bear(lat1, lon1, lat2, lon2))
            self.assertAlmostEqual(arrived[0], lat2, places=6)
            self.assertAlmostEqual((arrived[1] - lon2 + 180) % 360 - 180, 0, places=6)

    def test_sexagesimal_conversions(self):
        degrees = 45 + 20 / 60 + 30.5 / 3600
        self.assertAlmostEqual(velmora.sexag_to_deg(452030.5), degrees, places=12)
        self.assertAlmostEqual(velmora.sexag_to_deg(-452030.5), -degrees, places=12)
        self.assertAlmostEqual(velmora.sexag_to_deg("452030.5"), degrees, places=12)
        self.assertAlmostEqual(velmora.sexag_to_deg(45, 20, 30.5), degrees, places=12)
        self.assertAlmostEqual(velmora.sexag_to_deg(45, 20, 30.5, False), -degrees, places=12)
        self.assertAlmostEqual(velmora.sexag_to_rad(452030.5), math.radians(degrees), places=14)
        self.assertAlmostEqual(velmora.sexag_to_rad(45, 20, 30.5), math.radians(degrees),
                               places=14)
        d, m, s = velmora.deg_to_sexag(degrees)
        self.assertEqual((d, m), (45, 20))
        self.assertAlmostEqual(s, 30.5, places=9)
        self.assertEqual(velmora.rad_to_sexag(math.radians(degrees))[:2], (45, 20))
        self.assertEqual(velmora.rad_to_packed(math.radians(45 + 20 / 60 + 5.25 / 3600)),
                         "452005.25")
        self.assertEqual(velmora.rad_to_packed_int(-math.radians(75.25)), "-751500")
        self.assertEqual(velmora.rad_to_text(math.radians(degrees)), "45\u00b0 20' 30.5\"")
        # Whatever the process locale, "." is the decimal separator of packed texts.
        self.assertAlmostEqual(velmora.sexag_to_deg("452030.5"), degrees, places=12)

    def test_a_text_that_is_no_number_raises_the_library_error(self):
        with self.assertRaises(velmora.ConvertError) as raised:
            velmora.sexag_to_rad("45d20")
        self.assertIsInstance(raised.exception, velmora.Error)
        self.assertIsInstance(raised.exception, RuntimeError)
        self.assertIn("45d20", str(raised.exception))


class Errors(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="velmora-python-errors-")
        os.environ["VELMORA_REGISTRY"] = os.path.join(self.root, "user.reg")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def zelbtool_error(self, *args):
        done = subprocess.run([ZELBTOOL] + list(args), capture_output=True,
                              env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual(done.returncode, 1)
        return done.stderr.decode("utf-8")

    def test_missing_folder_raises_the_library_text_in_both_languages(self):
        missing = os.path.join(self.root, "no such folder")
        texts = {}
        for language in ("en", "fr"):
            with self.assertRaises(velmora.Error) as raised:
                velmora.open_extract(missing, language=language)
            self.assertEqual(raised.exception.messages, [])
            texts[language] = str(raised.exception)
            self.assertEqual(texts[language].splitlines()[-1], missing)
        # zelbtool names the folder it cannot connect to in English whatever --fr says.
        expected = self.zelbtool_error("--folder", missing, "city", "fm", "A")
        self.assertEqual("zelbtool: " + texts["en"] + "\n", expected)
        self.assertNotEqual(texts["en"], texts["fr"])

    def test_a_message_box_becomes_part_of_the_exception_and_nothing_waits(self):
        # No folder given and none in the (empty) registry: the reader asks whether to look for
        # one; the module answers No and the find fails as zelbtool's does.
        for language, flag in (("en", []), ("fr", ["--fr"])):
            source = velmora.open_extract(language=language)
            self.assertEqual(source.reader, "TDM_ZELB")
            with self.assertRaises(velmora.Error) as raised:
                source.find("fm", "CBF-FM", "")
            expected = self.zelbtool_error(*flag, "find", "fm", "CBF-FM", "")
            self.assertTrue(expected.endswith("zelbtool: " + str(raised.exception) + "\n"),
                            expected)
            self.assertEqual(len(raised.exception.messages), 1)
            # The box asked about the folder the failure names.
            self.assertIn(str(raised.exception).splitlines()[-1], raised.exception.messages[0])
            self.assertIn(raised.exception.messages[0].split(": ", 1)[1], expected)

    def test_central_database_errors(self):
        missing = os.path.join(self.root, "none.db")
        with self.assertRaises(velmora.Error) as raised:
            velmora.open_central(missing)
        self.assertTrue(str(raised.exception))
        self.assertFalse(os.path.exists(missing))  # opened read-only, never created
        with self.assertRaises(velmora.Error) as raised:
            velmora.open_central(missing, backend="oracle")
        self.assertIn("oracle", str(raised.exception))
        for wrong in (lambda: velmora.open_extract(self.root, language="de"),
                      lambda: velmora.open_extract(self.root).find("fx", "A")):
            with self.assertRaises(ValueError):
                wrong()

    def test_a_read_of_a_broken_table_raises_with_every_layer(self):
        fixture = Fixture()
        try:
            with open(os.path.join(fixture.folder, "FMSTATIO.DBF"), "r+b") as table:
                table.truncate(10)
            source = velmora.open_extract(fixture.folder)
            with self.assertRaises(velmora.Error) as raised:
                source.list_city("fm", "A")
            code, _, err = fixture.zelbtool("extract", "city", "fm", "A")
            self.assertEqual(code, 1)
            self.assertEqual("zelbtool: " + str(raised.exception) + "\n", err.decode())
            self.assertIn("has failed.", str(raised.exception))
        finally:
            fixture.remove()


def lock_file_opened_by_others(path, ours):
    """How many descriptors of this process, other than `ours`, are open on `path`."""
    count = 0
    for fd in os.listdir("/proc/self/fd"):
        try:
            if int(fd) != ours and os.readlink(f"/proc/self/fd/{fd}") == path:
                count += 1
        except OSError:
            pass
    return count


class Threads(FixtureCase):
    """A read waits in the library while an install holds the folder's lock: the GIL is free
    meanwhile, and the source's other callers wait for it."""

    def hold_install_lock(self):
        work = os.path.join(self.fixture.folder, ".velmora")
        os.makedirs(work, exist_ok=True)
        path = os.path.join(work, "readlock")
        fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
        fcntl.flock(fd, fcntl.LOCK_EX)
        return path, fd

    def start_blocked_read(self, source, path, fd):
        result = {}

        def read():
            try:
                result["rows"] = source.list_call_sign("fm", "")
            except Exception as error:  # reported by the test below
                result["error"] = error

        thread = threading.Thread(target=read)
        thread.start()
        # The reader has opened the lock file once it waits on it.
        deadline = time.monotonic() + 20
        while lock_file_opened_by_others(path, fd) == 0:
            self.assertLess(time.monotonic(), deadline, "the read never reached the lock")
            time.sleep(0.01)
        return thread, result

    def release(self, fd):
        fcntl.flock(fd, fcntl.LOCK_UN)
        os.close(fd)

    def test_two_sources_read_at_once(self):
        extract, central = self.fixture.open("extract"), self.fixture.open("central")
        expected = [r["CallSign"] for r in extract.list_call_sign("fm", "")]
        first = central.list_call_sign("fm", "")[0]
        path, fd = self.hold_install_lock()
        try:
            thread, result = self.start_blocked_read(extract, path, fd)
            # While that read waits inside the library, this thread reads the other source.
            for _ in range(5):
                self.assertTrue(central.list_city("fm", ""))
                found = central.find("fm", first["CallSign"], first["BannerCode"])
                self.assertEqual(found, first)
            self.assertTrue(thread.is_alive())
        finally:
            self.release(fd)
        thread.join(60)
        self.assertNotIn("error", result)
        self.assertEqual([r["CallSign"] for r in result["rows"]], expected)

    def test_two_threads_on_one_source_take_turns(self):
        source = self.fixture.open("extract")
        expected = [r["CallSign"] for r in source.list_call_sign("fm", "")]
        path, fd = self.hold_install_lock()
        try:
            thread, result = self.start_blocked_read(source, path, fd)
            changed = threading.Thread(target=lambda: setattr(source, "language", "fr"))
            changed.start()
            changed.join(0.5)
            # The second caller waits for the read in progress.
            self.assertTrue(changed.is_alive())
            self.assertTrue(thread.is_alive())
        finally:
            self.release(fd)
        thread.join(60)
        changed.join(60)
        self.assertNotIn("error", result)
        self.assertEqual([r["CallSign"] for r in result["rows"]], expected)
        self.assertEqual(source.language, "fr")

    def test_threads_sharing_sources_get_the_answers_of_one_thread(self):
        sources = [self.fixture.open("extract"), self.fixture.open("central")]
        questions = [
            ("city", lambda s: s.list_city("fm", "")),
            ("tv", lambda s: s.list_call_sign("tv", "")),
            ("am", lambda s: s.list_channel("am")),
            ("find", lambda s: s.find("fm", s.list_call_sign("fm", "")[0]["CallSign"],
                                      s.list_call_sign("fm", "")[0]["BannerCode"])),
        ]
        expected = {(i, name): ask(s) for i, s in enumerate(sources) for name, ask in questions}
        failures = []

        def work(offset):
            for round_ in range(8):
                for i, source in enumerate(sources):
                    name, ask = questions[(round_ + offset) % len(questions)]
                    if ask(source) != expected[i, name]:
                        failures.append((i, name))

        threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(120)
        self.assertFalse(any(thread.is_alive() for thread in threads))
        self.assertEqual(failures, [])


class Installed(FixtureCase):
    def test_the_installed_module_finds_a_station(self):
        prefix = os.path.join(self.fixture.root, "prefix")
        run([os.environ["VELMORA_TEST_CMAKE"], "--install", os.environ["VELMORA_TEST_BUILD_DIR"],
             "--prefix", prefix, "--component", "python"])
        packages = os.path.join(prefix, os.environ["VELMORA_TEST_PYTHON_DIR"])
        self.assertEqual(packages, os.path.join(prefix, "lib", "python3", "dist-packages"))
        row = self.fixture.open("extract").list_call_sign("fm", "")[-1]
        script = (
            "import json, sys, velmora\n"
            "assert velmora.__file__.startswith(sys.argv[1]), velmora.__file__\n"
            "source = velmora.open_extract(sys.argv[2])\n"
            "print(json.dumps(source.find('fm', sys.argv[3], sys.argv[4])))\n")
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                       "PYTHONPATH": packages,
                       "VELMORA_REGISTRY": os.path.join(self.fixture.root, "installed.reg"),
                       "LC_ALL": os.environ.get("LC_ALL", "C.UTF-8")}
        # A sanitized build's runtime, preloaded by CTest (python/tests/CMakeLists.txt).
        for name in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                environment[name] = os.environ[name]
        done = subprocess.run([sys.executable, "-c", script, packages, self.fixture.folder,
                               row["CallSign"], row["BannerCode"]],
                              capture_output=True, text=True, env=environment,
                              cwd=self.fixture.root)
        self.assertEqual(done.returncode, 0, done.stderr)
        found = json.loads(done.stdout)
        code, out, err = self.fixture.zelbtool("extract", "find", "fm", row["CallSign"],
                                               row["BannerCode"])
        self.assertEqual(code, 0, err)
        record = parse_record(out.decode("cp1252"))
        self.assertEqual((found["CallSign"], found["BannerCode"], found["City"]),
                         (record["CallSign"], record["BannerCode"], record["Name"]))


if __name__ == "__main__":
    unittest.main()
