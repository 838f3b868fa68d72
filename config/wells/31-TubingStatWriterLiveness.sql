-- Whether the writer of a well's tubing statistics is still there, on the
-- server's clock: RENEWED is set to the server's time with each write of the
-- writer and at least every few seconds while it has nothing to write, and
-- ATTACHMENT is the writer's attachment (CURRENT_CONNECTION). A claim not
-- renewed for long is taken over; the attachment it names, still holding its
-- locks when its link froze, is ended first. Empty RENEWED: a writer that
-- does not renew, judged by how far its records went.
-- Added to an older database when it is opened (platform/WellDatabase).

ALTER TABLE TUBINGSTATWRITER ADD RENEWED TIMESTAMP;
ALTER TABLE TUBINGSTATWRITER ADD ATTACHMENT BIGINT;
