"""The module under a comma-decimal locale: after locale.setlocale, the
report, the page, the messages and the answers read from an HPXML document
are those of the C locale, byte for byte."""
import locale
import os
import pathlib

import pytest

import thermopt

FIXTURES = pathlib.Path(os.environ.get("THERMOPT_HPXML_DIR", "tests/hpxml"))


def outputs():
    house = thermopt.audit(story_height=1.5)
    failing = thermopt.audit(story_height=9.5)
    with pytest.raises(ValueError) as price:
        thermopt.audit(prices={"gas_price": 0.005})
    texts = [house.report(), house.page(), failing.failures, str(price.value)]
    if hasattr(thermopt._engine, "read_hpxml"):
        for name in ("house.xml", "cathedral.xml"):
            reading = thermopt.read_hpxml(FIXTURES / name)
            texts.append(tuple(reading))
    return texts


def test_a_comma_decimal_locale_changes_nothing():
    in_c = outputs()
    try:
        locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
    except locale.Error:
        pytest.skip("no de_DE.UTF-8 locale here (localedef -i de_DE -f UTF-8 de_DE.UTF-8)")
    try:
        # the locale does write a comma where nothing guards against it
        assert locale.format_string("%g", 2.5) == "2,5"
        in_de = outputs()
    finally:
        locale.setlocale(locale.LC_ALL, "C")
    assert in_de == in_c
