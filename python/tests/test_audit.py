def test_nothing():
    import thermopt
    assert thermopt.audit().valid
