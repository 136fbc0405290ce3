"""Texts the HPXML reader cuts to their room reach Python whole: a cut falls
between characters and ends with "…", so no reading raises a
UnicodeDecodeError."""
import pytest

import thermopt

pytestmark = pytest.mark.skipif(
    not hasattr(thermopt._engine, "read_hpxml"), reason="this build has no HPXML reader"
)

DOCUMENT = """<?xml version="1.0" encoding="UTF-8"?>
<HPXML xmlns="http://hpxmlonline.com/2019/10">
<XMLTransactionHeaderInformation><XMLType/><XMLGeneratedBy/>
<CreatedDateAndTime>2021-03-10T09:00:00</CreatedDateAndTime><Transaction>create</Transaction>
</XMLTransactionHeaderInformation>
<Building><BuildingID id="{building}"/><Site><SiteID id="s"/><Address>
<StateCode>{state}</StateCode></Address></Site>
<BuildingDetails><BuildingSummary><BuildingConstruction>
<ResidentialFacilityType>single-family detached</ResidentialFacilityType>
</BuildingConstruction></BuildingSummary>
<Systems><HVAC><HVACPlant><HeatingSystem><SystemIdentifier id="f"/>
<HeatingSystemType><Furnace/></HeatingSystemType><HeatingSystemFuel>{fuel}</HeatingSystemFuel>
</HeatingSystem></HVACPlant></HVAC></Systems>
</BuildingDetails></Building></HPXML>
"""


def test_cut_texts_end_between_characters(tmp_path):
    path = tmp_path / "house.xml"
    path.write_text(
        DOCUMENT.format(building="b" * 126 + "é", state="aÉÉÉÉ", fuel="x" * 39 + "é"),
        encoding="utf-8",
    )
    reading = thermopt.read_hpxml(path)
    assert reading.building.endswith("…")
    assert reading.sources["heating_zone"].words.startswith("StateCode aÉÉÉ… has no zone")
    assert "x" * 39 + "…" in reading.sources["fuel_type"].words
