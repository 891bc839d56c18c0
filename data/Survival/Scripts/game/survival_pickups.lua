-- What a survivor's inventory gains shows as pickup rows without help: its player script hears of
-- every committed change. Items a host script gives the survivor some other way are told to the
-- player script with ReportItemsGained( player, { { uuid = text, quantity = n }, ... } ), whose
-- client shows a pickup row for each. Nothing is told of an empty list or a missing player.
function ReportItemsGained( player, items )
	if player ~= nil and type( items ) == "table" and #items > 0 then
		bv.event.sendToPlayer( player, "sv_e_onItemsGained", items )
	end
end
