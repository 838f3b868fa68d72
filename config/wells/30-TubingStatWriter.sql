-- Which workstation keeps the tubing statistics of a well, and how far they
-- went: the time of the newest record taken into them (days), the row then
-- running (its start and element index; 0 and -1 for none) and the run the
-- statistics were kept for. Every write of TUBINGSTAT by the service updates
-- this row in the same transaction, and only while STATION is the writer's:
-- one set of rows per well, however many workstations share the database.
-- RELEASED = 1: the writer closed, any workstation takes over at once.
-- Added to an older database when it is opened (platform/WellDatabase).

CREATE TABLE TUBINGSTATWRITER (
  WELLID        INTEGER NOT NULL,
  STATION       VARCHAR(40) NOT NULL,
  STATTIME      DOUBLE PRECISION NOT NULL,
  ROWSTART      DOUBLE PRECISION DEFAULT 0 NOT NULL,
  ROWELEMENT    INTEGER DEFAULT -1 NOT NULL,
  RUNNO         INTEGER,
  RELEASED      INTEGER DEFAULT 0 NOT NULL,
  CONSTRAINT PK_TUBINGSTATWRITER PRIMARY KEY (WELLID)
);
